/*
 * Runs the voices' mix through the output chain: tone low-pass in place, a halved send copied into
 * the reverb buffers, the reverb processed there, then dry and wet summed under the volume gain
 * into the outputs. setControls decides whether a control jumps or ramps, and process makes a
 * pending move arrive at once while at rest. The reverb sleeps after a long quiet stretch, and its
 * buffers then carry exact zeros. ensureCapacity must have sized the buffers before process runs.
 */
#include "sound/OutputStage.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tessarel
{

namespace
{
    // The reverb rests once its input has been exactly silent and its output below
    // -160 dBFS (under the last bit of a 24-bit converter) for 0.1 s, longer than its
    // longest comb plus all the all-passes, so all of its state has passed the output.
    constexpr float reverbSleepLevel = 1.0e-8f;
    // At 48 kHz this is 4800 frames; with 512-frame blocks the reverb sleeps after the tenth quiet
    // block.
    constexpr double reverbSleepSeconds = 0.1;

    // Non-finite control values (NaN, infinities) are replaced by the fallback before any
    // clamping.
    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    float peakOf (const float* data, int n) noexcept
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (data[i]));
        return peak;
    }

    // No frame sounds: peakOf would give exactly 0, but this stops at the first that does.
    bool isSilent (const float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (std::abs (data[i]) > 0.0f)
                return false;
        return true;
    }
}

OutputStage::OutputStage (float gain, double rate) : outputGain (gain)
{
    reverbUnit.setParameters (pianoHall());

    // Sized for a rate at once, so the stage can play before a host names its own.
    setSampleRate (rate);
}

void OutputStage::setSampleRate (double rate)
{
    // Rejects zero, negative, infinite and NaN rates (NaN fails the comparison) and keeps the
    // previous setup.
    if (! (rate > 0.0 && std::isfinite (rate)))
        return;

    sampleRate = rate;
    reverbUnit.setSampleRate (rate);
    reverbUnit.reset();
    reverbAsleep = true;
    reverbQuietFrames = 0;
    reverbSleepAfterFrames = (int) std::ceil (rate * reverbSleepSeconds);
    // At 48 kHz a ramp lasts 960 frames; never fewer than 16, so a very low rate still ramps.
    controlRampFrames = std::max (16, (int) std::lround (rate * controlRampSeconds));
    if (controlsSet)
        setToneFilters (toneRamp.value());
}

void OutputStage::forgetTails() noexcept
{
    reverbUnit.reset();
    reverbAsleep = true;
    reverbQuietFrames = 0;
    for (auto* filter : { &toneFilterLeft, &toneFilterRight })
        filter->s1 = filter->s2 = 0.0f;
}

void OutputStage::ensureCapacity (int frames)
{
    // Only grows; a smaller request leaves the buffers as they are, and reverbLeft's size stands
    // for all three.
    if (frames <= 0 || (size_t) frames <= reverbLeft.size())
        return;

    for (auto* buffer : { &reverbLeft, &reverbRight, &sendRamp })
        buffer->resize ((size_t) frames, 0.0f);
}

bool OutputStage::isAtRest (bool voicesSounding) const noexcept
{
    return ! voicesSounding && reverbAsleep && exactlyEqual (toneFilterLeft.s1, 0.0f) && exactlyEqual (toneFilterLeft.s2, 0.0f)
           && exactlyEqual (toneFilterRight.s1, 0.0f) && exactlyEqual (toneFilterRight.s2, 0.0f);
}

void OutputStage::setControls (const EngineControls& controls, bool voicesSounding) noexcept
{
    // Volume has only a floor at 0 and no upper clamp; tone and reverb are clamped to 0..1.
    const float newVolume = std::max (0.0f, finiteOr (controls.volume * outputGain, 0.0f));
    const float newTone = juce::jlimit (0.0f, 1.0f, finiteOr (controls.tone, 0.0f));
    const float newReverb = juce::jlimit (0.0f, 1.0f, finiteOr (controls.reverb, 0.0f));

    if (! controlsSet || isAtRest (voicesSounding))
    {
        arriveAt (newVolume, newReverb, newTone);
    }
    else
    {
        volumeRamp.moveTo (newVolume, controlRampFrames);
        toneRamp.moveTo (newTone, controlRampFrames);
        reverbRamp.moveTo (newReverb, controlRampFrames);
    }
    controlsSet = true;
}

void OutputStage::arriveAt (float volume, float reverb, float tone)
{
    volumeRamp.jumpTo (volume);
    toneRamp.jumpTo (tone);
    reverbRamp.jumpTo (reverb);
    setToneFilters (tone);
    // feedReverb reads reverbSend whenever the send ramp stands still, so it must match the jump.
    reverbSend = reverb;
}

void OutputStage::setToneFilters (float toneValue)
{
    const double cutoff = toneCutoffHz (toneValue);
    toneFilterLeft.setLowpass (sampleRate, cutoff, 0.5);
    toneFilterRight.setLowpass (sampleRate, cutoff, 0.5);
}

//==============================================================================
void OutputStage::process (float* mixL, float* mixR, float* left, float* right, int numFrames, bool voicesSounded) noexcept
{
    // At rest the outputs are left untouched and the mix buffers are not filtered.
    if (isAtRest (voicesSounded))
    {
        // Nothing to hear a control move on: it arrives at once.
        if (areControlsMoving())
            arriveAt (volumeRamp.target, reverbRamp.target, toneRamp.target);
        return;
    }

    filterTone (mixL, mixR, numFrames);
    const float* sends = feedReverb (mixL, mixR, numFrames);
    runReverb (numFrames);

    const float* revL = reverbLeft.data();
    const float* revR = reverbRight.data();
    // A moving send or volume needs gains frame by frame; otherwise the cheaper loop below uses
    // one dry gain and one volume for the whole block.
    if (sends != nullptr || volumeRamp.isMoving())
    {
        const float steadyDry = dryGainFor (reverbSend);
        for (int i = 0; i < numFrames; ++i)
        {
            const float gain = volumeRamp.advance (1);
            // The dry level follows the same per-frame send the reverb was fed.
            const float dry = sends != nullptr ? dryGainFor (sends[i]) : steadyDry;
            left[i] += (mixL[i] * dry + revL[i]) * gain;
            right[i] += (mixR[i] * dry + revR[i]) * gain;
        }
        return;
    }

    const float gain = volumeRamp.value();
    const float dry = dryGainFor (reverbSend);
    for (int i = 0; i < numFrames; ++i)
    {
        left[i] += (mixL[i] * dry + revL[i]) * gain;
        right[i] += (mixR[i] * dry + revR[i]) * gain;
    }
}

void OutputStage::filterTone (float* mixL, float* mixR, int numFrames)
{
    // While the tone moves, the filters are retuned every 16 frames along its ramp.
    int filtered = 0;
    while (filtered < numFrames && toneRamp.isMoving())
    {
        // With the tone moving throughout, 100 frames are filtered as six chunks of 16 and one of
        // 4, each retuned from the ramp's advance over that chunk.
        const int end = std::min (filtered + 16, numFrames);
        setToneFilters (toneRamp.advance (end - filtered));
        for (int i = filtered; i < end; ++i)
        {
            mixL[i] = toneFilterLeft.process (mixL[i]);
            mixR[i] = toneFilterRight.process (mixR[i]);
        }
        filtered = end;
    }
    for (int i = filtered; i < numFrames; ++i)
    {
        mixL[i] = toneFilterLeft.process (mixL[i]);
        mixR[i] = toneFilterRight.process (mixR[i]);
    }
}

const float* OutputStage::feedReverb (const float* mixL, const float* mixR, int numFrames)
{
    // Returns the send of every frame while it moves, null while it stands still.
    float* revL = reverbLeft.data();
    float* revR = reverbRight.data();
    if (reverbRamp.isMoving())
    {
        float* s = sendRamp.data();
        for (int i = 0; i < numFrames; ++i)
        {
            s[i] = reverbRamp.advance (1);
            // Only half of the send goes into the reverb: a send of 1 feeds it at 0.5.
            revL[i] = mixL[i] * (s[i] * 0.5f);
            revR[i] = mixR[i] * (s[i] * 0.5f);
        }
        // Keeps the send where the ramp ended, for the next block's steady path and for
        // dryGainFor.
        reverbSend = reverbRamp.value();
        return s;
    }

    const float send = reverbSend * 0.5f;
    for (int i = 0; i < numFrames; ++i)
    {
        revL[i] = mixL[i] * send;
        revR[i] = mixR[i] * send;
    }
    return nullptr;
}

void OutputStage::runReverb (int numFrames)
{
    float* revL = reverbLeft.data();
    float* revR = reverbRight.data();
    const bool inputSilent = isSilent (revL, numFrames) && isSilent (revR, numFrames);
    // Skipping leaves the buffers at the input's exact zeros, so process adds no wet signal.
    if (inputSilent && reverbAsleep)
        return;

    reverbAsleep = false;
    reverbUnit.processStereo (revL, revR, numFrames);

    // The tail is only weighed once nothing more goes in.
    if (inputSilent && std::max (peakOf (revL, numFrames), peakOf (revR, numFrames)) < reverbSleepLevel)
        reverbQuietFrames += numFrames;
    else
        reverbQuietFrames = 0;

    // The reset clears whatever tail remained under the threshold, so the wet path wakes from true
    // zero.
    if (reverbQuietFrames >= reverbSleepAfterFrames)
    {
        reverbUnit.reset();
        reverbAsleep = true;
        reverbQuietFrames = 0;
    }
}

} // namespace tessarel
