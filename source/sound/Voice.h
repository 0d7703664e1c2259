#pragma once

#include "sound/Library.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessarel
{

struct Voice
{
    bool active = false;
    bool releasing = false;
    int note = -1;
    float velocity = 0.0f;
    float level = 0.0f;
    float target = 0.0f;
    float attackStep = 0.0f;
    float releaseFactor = 0.0f;
    const orevan::NoteSample* sample = nullptr;
    double position = 0.0;
    double increment = 1.0;

    // A damper is stopping the string (key up, pedals not holding it), rather than a cut
    // (repeated key, all notes off); the pedal can still change its mind.
    bool damping = false;
    float dampedFrom = 0.0f;     // the level when the damper met the string

    // Struck with the soft pedal down: quieter, and through a gentle one-pole low-pass.
    bool soft = false;
    float softCoefficient = 1.0f;
    float softLeft = 0.0f, softRight = 0.0f;

    // Fades out from where it is, losing `factor` of its level every frame; a cut unless the
    // caller marks it as a damper's.
    void release (float factor) noexcept
    {
        releasing = true;
        damping = false;
        target = 0.0f;
        releaseFactor = factor;
    }
};

// Every voice the engine has; a note beyond them steals one.
using Voices = std::array<Voice, 64>;

// A released voice is dropped once it is this quiet (-80 dB).
constexpr float silentLevel = 0.0001f;

// The per-frame factor of a release asked to last `seconds`: its time constant is a quarter
// of that, never under 5 ms, so a cut cannot click.
inline float releaseFactorFor (int note, float seconds, double sampleRate) noexcept
{
    // The top of the keyboard has no dampers: those strings always ring out the same way.
    if (note > 88)
        seconds = 0.18f;
    return (float) std::exp (-1.0 / (std::max (0.25 * seconds, 0.005) * sampleRate));
}

} // namespace tessarel
