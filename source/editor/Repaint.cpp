/*
 * Turns a Repaint's design-unit area into window pixels: scaled, rounded outwards with one pixel
 * spare and cut to the window.
 */
#include "editor/Repaint.h"

namespace tessarel
{

juce::RectangleList<int> repaintRegion (const Repaint& repaint, float scale, int windowWidth, int windowHeight)
{
    const juce::Rectangle<int> window (0, 0, windowWidth, windowHeight);
    const auto pixels = (repaint.area * scale).getSmallestIntegerContainer().expanded (1).getIntersection (window);
    if (pixels.isEmpty())
        return {};

    if (! repaint.box)
        return juce::Rectangle<int> (0, pixels.getY(), windowWidth, pixels.getHeight());

    juce::RectangleList<int> region (pixels);
    // A box also marks one pixel at the right edge on its first row.
    region.add (juce::Rectangle<int> (windowWidth - 1, pixels.getY(), 1, 1));
    return region;
}

} // namespace tessarel
