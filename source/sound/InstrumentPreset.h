#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace tessarel
{

// How the piano sounds; an engine is built with one and keeps it.
struct InstrumentPreset
{
    float gain = 0.9f;        // level of a full-velocity note
    float release = 0.35f;    // seconds after key-up
    float outputGain = 1.0f;  // the whole instrument's level, under the volume control

    // The recorded grand the instrument plays.
    static InstrumentPreset grand() noexcept { return { 0.9f, 0.45f, 0.85f }; }

    // A value the engine could not play with (not a number, a negative release, a level
    // beyond 16) replaced by a safe one.
    InstrumentPreset sanitised() const noexcept
    {
        const InstrumentPreset fallback;
        const auto finiteOr = [] (float value, float other) { return std::isfinite (value) ? value : other; };
        return { juce::jlimit (0.0f, 16.0f, finiteOr (gain, fallback.gain)),
                 juce::jmax (0.0f, finiteOr (release, fallback.release)),
                 juce::jlimit (0.0f, 16.0f, finiteOr (outputGain, fallback.outputGain)) };
    }
};

} // namespace tessarel
