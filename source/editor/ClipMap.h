#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tessarel
{

// Which parts of the window one paint has to cover. The renderer clips every fill anyway, but
// a part that lies wholly outside the clip still costs its paths, gradients and text layout;
// asking here first lets the paint leave such a part out altogether.
//
// The map is coarse, in square cells of a few pixels, and errs only towards drawing: a part is
// left out only when none of the cells it touches meets the clip. A map made without a context
// shows everything, for pictures that are always painted whole.
class ClipMap
{
public:
    ClipMap() = default;

    // Reads the clip of a context that still draws in pixels; the panel will be drawn into it
    // afterwards at `scale` pixels per design unit.
    ClipMap (const juce::Graphics& g, float scale);

    // Whether anything drawn inside this area (design units) can reach the screen.
    bool shows (juce::Rectangle<float> designArea) const noexcept;

    static constexpr int cellSize = 16;  // pixels

private:
    bool everything = true;
    float scale = 1.0f;
    juce::Rectangle<int> bounds;  // of the clip, in pixels
    int columns = 0;
    std::vector<bool> cells;      // row by row over bounds
};

} // namespace tessarel
