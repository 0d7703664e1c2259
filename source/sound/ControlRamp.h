#pragma once

#include "common/Exact.h"

#include <algorithm>

namespace tessarel
{

// A control moving in a straight line to its new value over a fixed number of frames.
// Standing still, it holds its value exactly.
struct ControlRamp
{
    float target = 0.0f;
    float step = 0.0f;
    int framesLeft = 0;

    bool isMoving() const noexcept { return framesLeft > 0; }
    float value() const noexcept { return framesLeft > 0 ? target - step * (float) framesLeft : target; }
    void jumpTo (float v) noexcept { target = v; framesLeft = 0; }

    void moveTo (float v, int frames) noexcept
    {
        if (exactlyEqual (v, target))
            return;  // already there or on the way
        const float from = value();
        target = v;
        framesLeft = std::max (1, frames);
        step = (v - from) / (float) framesLeft;
    }

    // Moves on by n frames and returns the value reached.
    float advance (int n) noexcept
    {
        framesLeft = std::max (0, framesLeft - n);
        return value();
    }
};

} // namespace tessarel
