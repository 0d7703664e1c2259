#include "sound/ReleaseSounds.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{

void ReleaseSounds::setSampleRate (double rate) noexcept
{
    sampleRate = rate;
    allocator.setSampleRate (rate);
    silenceAll();
}

void ReleaseSounds::silenceAll() noexcept
{
    for (auto& voice : voices)
        voice.silence();
}

void ReleaseSounds::cutAll (float seconds) noexcept
{
    for (auto& voice : voices)
        if (voice.active)
            voice.cut (seconds, sampleRate);
}

void ReleaseSounds::answerDamperFalls (Voices& notes) noexcept
{
    for (auto& note : notes)
        if (note.takeDamperFall() && note.active && ! note.stolen)
            start (note);
}

void ReleaseSounds::start (const Voice& note) noexcept
{
    const auto* take = releaseSet != nullptr ? releaseSet->nearest (note.note) : nullptr;
    if (take == nullptr || note.sample == nullptr || ! (take->attackPeak > 0.0f))
        return;

    // As loud as the strike was (its attack peak), and fading as the note has faded: a
    // note held one second releases belowAttackDb under its attack, a shorter one
    // louder (at most 6 dB), one that has rung away hardly at all.
    // The loudness a second into the recording (or at its last stretch, if it is shorter).
    const auto oneSecondInto = [this] (const orevan::NoteSample& recording, double increment)
    {
        const double end = (double) std::max<size_t> (recording.loudness.size(), 1) - 1.0;
        return recording.loudnessAt (
            std::min (recording.startOffset + increment * sampleRate, end * orevan::NoteSample::loudnessHop));
    };
    const auto& main = *note.sample;
    float attackPeak = main.attackPeak;
    float oneSecond = oneSecondInto (main, note.increment);
    if (note.blendSample != nullptr)
    {
        // Two takes sounding together peak as their levels add in power, by how alike
        // they are: unlike takes do not reach the sum of their peaks, alike ones do.
        const auto& blend = *note.blendSample;
        const float along = note.blendRatio * blend.attackPeak;
        attackPeak = std::sqrt (std::max (0.0f, attackPeak * attackPeak + along * along
                                                    + 2.0f * note.blendAlike * attackPeak * along));
        oneSecond += note.blendRatio * oneSecondInto (blend, note.blendIncrement);
    }
    const float now = note.loudnessNow();
    const float ringing = oneSecond > 0.0f ? std::min (2.0f, now / (note.struck * oneSecond)) : 0.0f;
    const float gain = note.struck * attackPeak * std::pow (10.0f, belowAttackDb / 20.0f) * ringing / take->attackPeak;
    if (! (gain > silentLevel) || ! std::isfinite (gain))
        return;

    auto& voice = allocator.take (note.note, note.velocity);
    voice.play (*take, take->startOffset, take->sampleRate / sampleRate);
    voice.attack (gain, sampleRate);
}

} // namespace tessarel
