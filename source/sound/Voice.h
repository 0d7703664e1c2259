#pragma once

#include "sound/Library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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
    float struck = 0.0f;         // the level the note was struck at
    float attackStep = 0.0f;
    float releaseFactor = 0.0f;
    const orevan::NoteSample* sample = nullptr;
    double position = 0.0;
    double increment = 1.0;

    // Near a layer boundary the neighbouring layer's take of the same note plays along,
    // from its own attack, at `blendRatio` of the main take's level.
    const orevan::NoteSample* blendSample = nullptr;
    double blendPosition = 0.0;
    double blendIncrement = 1.0;
    float blendRatio = 0.0f;

    // Taken for another note: fading to silence in a straight line, `fadeStep` a frame.
    bool stolen = false;
    float fadeStep = 0.0f;
    // When the note began: the block (the engine's count) and its place among all notes.
    uint32_t startBlock = 0;
    uint64_t serial = 0;

    // Bumped each time a damper falls on the string; the engine sounds the key's release
    // once for every fall it has not yet heard.
    int damperFalls = 0;
    int damperFallsHeard = 0;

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

    // The loudness it plays at now: its envelope times its recordings' own loudness where
    // they are. A note still in its 1.5 ms attack counts at the level it is rising to.
    float loudnessNow() const noexcept
    {
        if (sample == nullptr)
            return 0.0f;
        float loud = sample->loudnessAt (position);
        if (blendSample != nullptr)
            loud += blendRatio * blendSample->loudnessAt (blendPosition);
        return (releasing ? level : std::max (level, target)) * loud;
    }
};

// The notes that may sound at once; a note beyond them steals one.
constexpr int maxSoundingNotes = 64;
// Every voice slot the engine has: the sounding notes, and room for the stolen ones to fade
// out in (a 5 ms fade, so 16 spare slots take 16 steals within 5 ms before one is cut short).
using Voices = std::array<Voice, maxSoundingNotes + 16>;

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
