#include "sound/Dampers.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessarel
{

namespace
{
    // A voice caught by the pedal while its damper has taken less than one time constant
    // of its release (level above 1/e of where it was, -8.7 dB) is held from there.
    constexpr float catchFraction = 0.36787944f;
}

float Dampers::halfPedalStretch (int depth) noexcept
{
    // 1 at the top of the pedal's travel, growing without bound towards the point where the
    // dampers leave the strings: a release time that rises smoothly into the hold.
    if (depth <= freePedal)
        return 1.0f;
    const float x = std::min (1.0f, (float) (depth - freePedal) / (float) (fullPedal - freePedal));
    const float free = 1.0f - x;
    return free > 0.0f ? 1.0f / (free * free) : std::numeric_limits<float>::infinity();
}

double Dampers::softPedalCutoff (int note) noexcept
{
    // Six times the fundamental: the low partials that carry the note keep their strength,
    // the bright ones above fall away gently (6 dB an octave).
    const double fundamental = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    return juce::jlimit (1000.0, 12000.0, 6.0 * fundamental);
}

Dampers::Dampers (float releaseSeconds, double rate) noexcept : release (releaseSeconds), sampleRate (rate) {}

float Dampers::damperReleaseSeconds() const noexcept
{
    if (sustainDepth >= fullPedal)
        return std::numeric_limits<float>::infinity();
    return release * halfPedalStretch (sustainDepth);
}

void Dampers::damp (Voice& voice) const noexcept
{
    voice.damp (releaseFactorFor (voice.note, damperReleaseSeconds(), sampleRate));
}

void Dampers::releaseKey (int note, Voices& voices) noexcept
{
    keyDown[(size_t) note] = false;
    if (isSustainHeld() || sostenutoKeys[(size_t) note])
        return;

    for (auto& voice : voices)
        if (voice.active && ! voice.releasing && voice.note == note)
            damp (voice);
}

void Dampers::releaseHeldKeys (Voices& voices) noexcept
{
    for (int note = 0; note < 128; ++note)
        if (keyDown[(size_t) note])
            releaseKey (note, voices);
}

void Dampers::setSustainDepth (int depth, Voices& voices) noexcept
{
    sustainDepth = depth;
    const bool held = isSustainHeld();
    const float seconds = damperReleaseSeconds();

    for (auto& voice : voices)
    {
        if (! voice.active || keyDown[(size_t) voice.note] || sostenutoKeys[(size_t) voice.note])
            continue;

        if (! voice.releasing)
        {
            if (! held)
                damp (voice);
            continue;
        }
        if (! voice.damping)
            continue;  // a cut, not a damper: the pedal has no say

        // The pedal rising presses the dampers harder on every string they touch. Going
        // down, it frees only strings the dampers have not yet stopped: those within one
        // time constant of their release.
        const bool stillRinging = voice.level >= silentLevel && voice.level >= voice.dampedFrom * catchFraction;
        if (held)
        {
            if (stillRinging)
                voice.catchRinging();
            continue;
        }
        const float factor = releaseFactorFor (voice.note, seconds, sampleRate);
        if (factor < voice.releaseFactor || (factor > voice.releaseFactor && stillRinging))
            voice.changeDamperFactor (factor);
    }
}

void Dampers::setSostenuto (bool down, Voices& voices) noexcept
{
    if (down == sostenutoDown)
        return;
    sostenutoDown = down;

    if (down)
    {
        sostenutoKeys = keyDown;
        return;
    }

    const bool held = isSustainHeld();
    for (auto& voice : voices)
        if (voice.active && ! voice.releasing && sostenutoKeys[(size_t) voice.note] && ! keyDown[(size_t) voice.note] && ! held)
            damp (voice);
    sostenutoKeys.fill (false);
}

void Dampers::liftEverything() noexcept
{
    sustainDepth = 0;
    sostenutoDown = false;
    sostenutoKeys.fill (false);
    softDown = false;
    keyDown.fill (false);
}

float Dampers::strike (Voice& voice, float level) const noexcept
{
    if (! softDown)
        return level;

    voice.soften ((float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi
                                           * std::min (softPedalCutoff (voice.note), 0.45 * sampleRate) / sampleRate)));
    return level * softPedalGain;
}

} // namespace tessarel
