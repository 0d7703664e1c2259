#pragma once

#include <juce_graphics/juce_graphics.h>

// Everything each part of the panel may touch, in design units: its antialiased edges,
// shadows and glows included. A part that looks different is brought up to date by
// repainting its area, and a paint whose clip misses the area leaves the part out, so an
// area is never smaller than what its part draws (editor_regions_test checks every one).
namespace tessarel::PanelAreas
{
using Area = juce::Rectangle<float>;

inline const Area whole { 0.0f, 0.0f, 1280.0f, 760.0f };

// The fixed furniture.
Area cheek (float left);
Area screw (juce::Point<float> centre);
Area emblem();
Area nameplate();
Area plate();
Area keyCaption();
Area divider();
Area lowerPanel();
Area autoplayCaption();
Area voicingCaption();
Area tempoBlock();
Area hint();
Area separator();

// What changes while the window is open.
Area sparkle();
Area plateStatus();
Area levelDisplay();
// A pill button on these bounds, lit or not.
Area pill (juce::Rectangle<float> bounds);
Area chordStrip (int strip);
Area patternCard (int card);
// One bar of a card's rhythm miniature while the card is selected: the playhead's look.
Area playheadBar (int card, int step, int steps);
Area tempoLine();
// The capture button with its caption.
Area capture();
// A whole knob with its label, and the part of it that moves with the value.
Area knob (int knob);
Area knobDial (int knob);
Area sustain();

// An area that looks different, and how to repaint it.
//
// JUCE's rasteriser does not give a pixel quite the same value in every clip: a solid fill
// whose antialiased edge runs across the left side of a clip rectangle has its first pixel
// there blended on its own, and a shape reaching past the right side of the clip's bounds is
// cut a 256th of a pixel short; either can move a colour by one step. A full paint makes
// those cuts only at the window's edges. So an area is repainted in whole rows, from edge
// to edge, which a full paint draws exactly alike; or, for the few parts that change on
// every tick and whose sides cross nothing but the backdrop's gradient and their own
// insides, as a box, together with one pixel at the window's right edge on the box's first
// row, so that the clip's bounds reach as far right as a full paint's.
struct Repaint
{
    Area area;
    bool box = false;
};

// The pixel rectangles that repaint one area of a window of this size drawn at `scale`,
// rounded outwards with a pixel to spare.
juce::RectangleList<int> repaintRegion (const Repaint& repaint, float scale, int windowWidth, int windowHeight);

} // namespace tessarel::PanelAreas
