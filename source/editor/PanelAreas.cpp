#include "editor/PanelAreas.h"

#include "editor/Controls.h"
#include "editor/PanelPainter.h"

namespace tessarel::PanelAreas
{
namespace
{
    constexpr float cardLeft = 56.0f, cardPitch = 141.33333f, cardWidth = 133.33333f;
    constexpr float knobLeft = 936.0f, knobPitch = 74.0f;
} // namespace

Area cheek (float left) { return { left - 1.0f, -1.0f, 36.0f, 762.0f }; }
Area screw (juce::Point<float> centre) { return { centre.x - 8.0f, centre.y - 8.0f, 16.0f, 16.0f }; }
// The letter's shadow sits four hundredths of the box lower and to the right.
Area emblem() { return { 46.0f, 6.0f, 92.0f, 92.0f }; }
// The italic title may lean a little past its box.
Area nameplate() { return { 134.0f, 14.0f, 270.0f, 78.0f }; }
// The glass sheen reaches out to x = 400.
Area plate() { return { 398.0f, 16.0f, 268.0f, 72.0f }; }
Area keyCaption() { return { 898.0f, 16.0f, 66.0f, 16.0f }; }
Area divider() { return { 54.0f, 98.0f, 1172.0f, 4.0f }; }
Area lowerPanel() { return { 42.0f, 484.0f, 1196.0f, 264.0f }; }
Area autoplayCaption() { return { 56.0f, 504.0f, 104.0f, 18.0f }; }
Area voicingCaption() { return { 56.0f, 634.0f, 104.0f, 16.0f }; }
Area tempoBlock() { return { 356.0f, 634.0f, 286.0f, 52.0f }; }
Area hint() { return { 358.0f, 688.0f, 524.0f, 20.0f }; }
Area separator() { return { 910.0f, 498.0f, 4.0f, 232.0f }; }

// A cross six hundredths of the emblem's box wide at (70, 33.9) of the box (52, 12, 78, 78).
Area sparkle() { return { 52.0f + 0.78f * 70.0f - 5.0f, 12.0f + 0.78f * 33.9f - 5.0f, 10.0f, 10.0f }; }
Area plateStatus() { return { 424.0f, 44.0f, 222.0f, 32.0f }; }
Area levelDisplay() { return { 678.0f, 28.0f, 200.0f, 53.0f }; }

// Unlit pills cast a shadow three units down; lit ones sink two and glow two around.
Area pill (juce::Rectangle<float> bounds)
{
    return { bounds.getX() - 4.0f, bounds.getY() - 2.0f, bounds.getWidth() + 8.0f, bounds.getHeight() + 8.0f };
}

// A lit strip's glow, and an unlit one's shadows down to y = 480.
Area chordStrip (int strip)
{
    const auto rest = Controls::chordStripBounds (strip);
    return { rest.getX() - 7.0f, 108.0f, rest.getWidth() + 14.0f, 375.0f };
}

// A selected card's glow, and an unselected one's shadow.
Area patternCard (int card)
{
    return { cardLeft + cardPitch * (float) card - 6.0f, 534.0f, cardWidth + 12.0f, 108.0f };
}

Area playheadBar (int card, int step, int steps)
{
    // A selected card's text starts at (x + 12, 552); its bars stand on y = 624, at most 46 high.
    const float slot = (cardWidth - 24.0f) / (float) steps;
    const float left = cardLeft + cardPitch * (float) card + 12.0f + 1.0f + slot * (float) step;
    return { left - 1.0f, 576.0f, slot - 0.5f, 50.0f };
}

Area tempoLine() { return { 376.0f, 662.0f, 264.0f, 24.0f }; }
Area capture() { return { 674.0f, 634.0f, 208.0f, 54.0f }; }

Area knob (int knob)
{
    const float kx = knobLeft + knobPitch * (float) knob;
    return { kx - 22.0f, 494.0f, 100.0f, 94.0f };
}

// The value arc has a radius of 37 around (kx + 28, 534).
Area knobDial (int knob)
{
    const float cx = knobLeft + knobPitch * (float) knob + 28.0f;
    return { cx - 40.0f, 494.0f, 80.0f, 80.0f };
}

Area sustain() { return { 976.0f, 646.0f, 248.0f, 56.0f }; }

juce::RectangleList<int> repaintRegion (const Repaint& repaint, float scale, int windowWidth, int windowHeight)
{
    const juce::Rectangle<int> window (0, 0, windowWidth, windowHeight);
    const auto pixels = (repaint.area * scale).getSmallestIntegerContainer().expanded (1).getIntersection (window);
    if (pixels.isEmpty())
        return {};

    if (! repaint.box)
        return juce::Rectangle<int> (0, pixels.getY(), windowWidth, pixels.getHeight());

    juce::RectangleList<int> region (pixels);
    region.add (juce::Rectangle<int> (windowWidth - 1, pixels.getY(), 1, 1));
    return region;
}

} // namespace tessarel::PanelAreas
