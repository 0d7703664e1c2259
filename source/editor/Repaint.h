#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tessarel
{

// An area of the panel (design units) that looks different, and how to repaint it.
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
    juce::Rectangle<float> area;
    bool box = false;
};

using Repaints = std::vector<Repaint>;

// The pixel rectangles that repaint one area of a window of this size drawn at `scale`,
// rounded outwards with a pixel to spare.
juce::RectangleList<int> repaintRegion (const Repaint& repaint, float scale, int windowWidth, int windowHeight);

} // namespace tessarel
