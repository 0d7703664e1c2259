#include "editor/PanelPainter.h"

#include "editor/Fonts.h"
#include "editor/Layout.h"
#include "editor/PanelRows.h"

namespace tessarel
{

void paintPanel (juce::Graphics& g, const PanelState& s, const ClipMap& clip)
{
    for (const auto& row : panelRows())
        if (clip.shows (row.area))
            row.draw (g, row, s, clip);
}

void paintWindow (juce::Graphics& g, const PanelState& s, float scale)
{
    const ClipMap clip (g, scale);
    const WindowPixels window (scale);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintPanel (g, s, clip);
}

Repaints changedAreas (const PanelState& a, const PanelState& b)
{
    // The key and the mode relabel every strip and the header; the view redraws every strip
    // and both view buttons. Repainting the lot is simplest and costs one full paint.
    if (a.asInt (Param::key) != b.asInt (Param::key) || a.isOn (Param::minor) != b.isOn (Param::minor)
        || a.isOn (Param::notes) != b.isOn (Param::notes))
        return { { Layout::window } };

    Repaints areas;
    for (const auto& row : panelRows())
        if (row.changes != nullptr)
            row.changes (row, a, b, areas);
    return areas;
}

Repaints motionAreas (const PanelState& a, const PanelState& b)
{
    Repaints areas;
    for (const auto& row : panelRows())
        if (row.moves)
            row.changes (row, a, b, areas);
    return areas;
}

} // namespace tessarel
