#include "sound/SoundEngine.h"

#include "sound/PianoLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessarel
{

namespace
{
    // A released voice is dropped once it is this quiet (-80 dB).
    constexpr float silentLevel = 0.0001f;

    // The reverb rests once its input has been exactly silent and its output below
    // -160 dBFS (under the last bit of a 24-bit converter) for 0.1 s, longer than its
    // longest comb plus all the all-passes, so all of its state has passed the output.
    constexpr float reverbSleepLevel = 1.0e-8f;
    constexpr double reverbSleepSeconds = 0.1;

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    // A voice caught by the pedal while its damper has taken less than one time constant
    // of its release (level above 1/e of where it was, -8.7 dB) is held from there.
    constexpr float catchFraction = 0.36787944f;

    float peakOf (const float* data, int n) noexcept
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (data[i]));
        return peak;
    }
}

//==============================================================================
void LowpassBiquad::setLowpass (double sampleRate, double cutoffHz, double resonanceDb)
{
    const double q = std::pow (10.0, resonanceDb / 20.0);
    const double f = cutoffHz < 10.0 ? 10.0 : std::min (cutoffHz, 0.45 * sampleRate);
    const double w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double cosw = std::cos (w);
    b0 = static_cast<float> ((1.0 - cosw) / 2.0 / a0);
    b1 = static_cast<float> ((1.0 - cosw) / a0);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * cosw / a0);
    a2 = static_cast<float> ((1.0 - alpha) / a0);
}

//==============================================================================
int SoundEngine::layerForVelocity (float velocity) noexcept
{
    if (velocity < 0.32f) return 0;
    if (velocity < 0.55f) return 1;
    if (velocity < 0.78f) return 2;
    return 3;
}

float SoundEngine::halfPedalStretch (int depth) noexcept
{
    // 1 at the top of the pedal's travel, growing without bound towards the point where the
    // dampers leave the strings: a release time that rises smoothly into the hold.
    if (depth <= freePedal)
        return 1.0f;
    const float x = std::min (1.0f, (float) (depth - freePedal) / (float) (fullPedal - freePedal));
    const float free = 1.0f - x;
    return free > 0.0f ? 1.0f / (free * free) : std::numeric_limits<float>::infinity();
}

double SoundEngine::softPedalCutoff (int note) noexcept
{
    // Six times the fundamental: the low partials that carry the note keep their strength,
    // the bright ones above fall away gently (6 dB an octave).
    const double fundamental = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    return juce::jlimit (1000.0, 12000.0, 6.0 * fundamental);
}

SoundEngine::SoundEngine (std::shared_ptr<orevan::Library> lib) : library (std::move (lib))
{
    if (library != nullptr)
        for (size_t i = 0; i < layerSets.size(); ++i)
            layerSets[i] = library->findSet (pianoSetNames[i]);

    StereoReverb::Parameters parameters;
    parameters.roomSize = 0.82f;
    parameters.damping = 0.45f;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverbUnit.setParameters (parameters);

    // Also settles the reverb's internal gain ramps on these parameters, so the first
    // note does not hear the framework's defaults fading out.
    setSampleRate (sampleRate);
}

void SoundEngine::setSampleRate (double rate)
{
    if (! (rate > 0.0 && std::isfinite (rate)))
        return;

    sampleRate = rate;
    reverbUnit.setSampleRate (rate);
    reverbUnit.reset();
    reverbAsleep = true;
    reverbQuietFrames = 0;
    reverbSleepAfterFrames = (int) std::ceil (rate * reverbSleepSeconds);
    controlRampFrames = std::max (16, (int) std::lround (rate * controlRampSeconds));
    if (controlsSet)
        setToneFilters (toneRamp.value());
    paramsDirty = true;

    for (auto& voice : voices)
        voice.active = false;
}

void SoundEngine::ensureCapacity (int frames)
{
    if (frames <= 0 || (size_t) frames <= mixLeft.size())
        return;

    const auto n = (size_t) frames;
    for (auto* buffer : { &mixLeft, &mixRight, &reverbLeft, &reverbRight, &pitchRatio, &envelope,
                          &sendRamp, &softScratchLeft, &softScratchRight })
        buffer->resize (n, 0.0f);
    pitchRunStarts.resize (n / 16 + 2, 0);
}

void SoundEngine::setPendingPreset (const InstrumentPreset& preset)
{
    const InstrumentPreset defaults;
    InstrumentPreset safe = preset;
    safe.gain = juce::jlimit (0.0f, 16.0f, finiteOr (preset.gain, defaults.gain));
    safe.release = juce::jmax (0.0f, finiteOr (preset.release, defaults.release));

    const juce::SpinLock::ScopedLockType lock (presetLock);
    pendingPreset = std::move (safe);
    presetPending = true;
}

void SoundEngine::prepareBlock()
{
    if (presetLock.tryEnter())
    {
        if (presetPending)
        {
            // Swapped rather than copied: the preset's strings then die on the message
            // thread, when it hands over the next one, never here.
            std::swap (currentPreset, pendingPreset);
            presetPending = false;
            for (auto& voice : voices)
                if (voice.active)
                    releaseVoice (voice, 0.02f);
            paramsDirty = true;
        }
        presetLock.exit();
    }

    // A control that changes while anything sounds moves to its new value over 20 ms; with
    // the output stage at rest there is nothing to click, and it is taken at once.
    const bool jump = ! controlsSet || isOutputAtRest();
    const float newVolume = std::max (0.0f, finiteOr (volume.load (std::memory_order_relaxed), 0.0f));
    if (jump)
        volumeRamp.jumpTo (newVolume);
    else
        volumeRamp.moveTo (newVolume, controlRampFrames);

    if (paramsDirty.exchange (false))
    {
        const float newTone = juce::jlimit (0.0f, 1.0f, finiteOr (tone.load(), 0.0f));
        const float newReverb = juce::jlimit (0.0f, 1.0f, finiteOr (reverb.load(), 0.0f));
        if (jump)
        {
            toneRamp.jumpTo (newTone);
            reverbRamp.jumpTo (newReverb);
            setToneFilters (newTone);
            reverbSend = newReverb;
            dryGain = 1.0f - 0.35f * reverbSend;
        }
        else
        {
            toneRamp.moveTo (newTone, controlRampFrames);
            reverbRamp.moveTo (newReverb, controlRampFrames);
        }
    }
    controlsSet = true;
}

void SoundEngine::setToneFilters (float toneValue)
{
    const double cutoff = 900.0 * std::pow (22.0, (double) toneValue);
    toneFilterLeft.setLowpass (sampleRate, cutoff, 0.5);
    toneFilterRight.setLowpass (sampleRate, cutoff, 0.5);
}

bool SoundEngine::isOutputAtRest() const noexcept
{
    return reverbAsleep && exactlyEqual (toneFilterLeft.s1, 0.0f) && exactlyEqual (toneFilterLeft.s2, 0.0f)
           && exactlyEqual (toneFilterRight.s1, 0.0f) && exactlyEqual (toneFilterRight.s2, 0.0f)
           && std::none_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; });
}

int SoundEngine::countActiveVoices() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; });
}

//==============================================================================
void SoundEngine::handleEvent (const uint8_t* data, int size)
{
    if (data == nullptr || size < 3)
        return;

    const int status = data[0] & 0xF0;
    const int data1 = data[1];
    const int data2 = data[2];
    if (status < 0x80 || status == 0xF0 || data1 > 127 || data2 > 127)
        return;

    if (status == 0x90 && data2 > 0)
    {
        startNote (data1, data2);
    }
    else if (status == 0x80 || status == 0x90)
    {
        releaseKey (data1);
    }
    else if (status == 0xB0 && data1 == 64)
    {
        setSustainDepth (data2);
    }
    else if (status == 0xB0 && data1 == 66)
    {
        setSostenuto (data2 >= 64);
    }
    else if (status == 0xB0 && data1 == 67)
    {
        softDown = data2 >= 64;
    }
    else if (status == 0xE0)
    {
        pitchBend = (float) ((data2 * 128 + data1) - 8192) / 8192.0f * bendRange;
    }
    else if (status == 0xB0 && data1 == 1)
    {
        modWheel = (float) data2 / 127.0f;
    }
    else if (status == 0xB0 && (data1 == 123 || data1 == 120))
    {
        releaseEverything();
    }
    else if (status == 0xB0 && data1 >= 124)
    {
        // Omni and mono/poly mode changes end the notes as their keys would, and leave the
        // pedals as they are.
        for (int note = 0; note < 128; ++note)
            if (keyDown[(size_t) note])
                releaseKey (note);
    }
}

void SoundEngine::releaseEverything()
{
    sustainDepth = 0;
    sostenutoDown = false;
    sostenutoKeys.fill (false);
    softDown = false;
    for (auto& voice : voices)
        if (voice.active)
            releaseVoice (voice, 0.05f);
    keyDown.fill (false);
}

float SoundEngine::damperReleaseSeconds() const noexcept
{
    if (sustainDepth >= fullPedal)
        return std::numeric_limits<float>::infinity();
    return currentPreset.release * halfPedalStretch (sustainDepth);
}

void SoundEngine::damp (Voice& voice)
{
    releaseVoice (voice, damperReleaseSeconds());
    voice.damping = true;
    voice.dampedFrom = voice.level;
}

void SoundEngine::releaseKey (int note)
{
    keyDown[(size_t) note] = false;
    if (isSustainHeld() || sostenutoKeys[(size_t) note])
        return;

    for (auto& voice : voices)
        if (voice.active && ! voice.releasing && voice.note == note)
            damp (voice);
}

void SoundEngine::setSustainDepth (int depth)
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
            {
                voice.releasing = false;
                voice.damping = false;
                voice.target = voice.level;
            }
            continue;
        }
        const float factor = releaseFactorFor (voice.note, seconds);
        if (factor < voice.releaseFactor || (factor > voice.releaseFactor && stillRinging))
            voice.releaseFactor = factor;
    }
}

void SoundEngine::setSostenuto (bool down)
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

void SoundEngine::startNote (int note, int velocityByte)
{
    keyDown[(size_t) note] = true;

    // A repeated key cuts its previous sound within a few milliseconds instead of stacking.
    for (auto& voice : voices)
        if (voice.active && ! voice.releasing && voice.note == note)
            releaseVoice (voice, 0.01f);

    Voice* chosen = nullptr;
    for (auto& voice : voices)
    {
        if (! voice.active)
        {
            chosen = &voice;
            break;
        }
    }

    if (chosen == nullptr)
    {
        // Steal: a releasing voice before a held one, the quietest first, the earliest
        // among equals.
        chosen = &voices[0];
        for (auto& voice : voices)
            if ((voice.releasing && ! chosen->releasing)
                || (voice.releasing == chosen->releasing && voice.level < chosen->level))
                chosen = &voice;
    }

    auto& voice = *chosen;
    voice = Voice {};
    voice.note = note;
    voice.velocity = (float) velocityByte / 127.0f;

    const auto* set = layerSets[(size_t) layerForVelocity (voice.velocity)];
    const auto* sample = set != nullptr ? set->nearest (note) : nullptr;
    if (sample == nullptr)
        return;

    voice.sample = sample;
    voice.increment = std::pow (2.0, (note - sample->rootNote) / 12.0) * sample->sampleRate / sampleRate;
    voice.position = sample->startOffset;

    float g = (std::pow (voice.velocity, 1.4f) * 0.55f + 0.45f) * currentPreset.gain;
    if (softDown)
    {
        g *= softPedalGain;
        voice.soft = true;
        voice.softCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi
                                                         * std::min (softPedalCutoff (note), 0.45 * sampleRate) / sampleRate));
    }
    voice.target = g;
    voice.attackStep = g / (float) (sampleRate * 0.0015);
    voice.active = true;
}

void SoundEngine::releaseVoice (Voice& voice, float seconds)
{
    voice.releasing = true;
    voice.damping = false;
    voice.target = 0.0f;
    voice.releaseFactor = releaseFactorFor (voice.note, seconds);
}

float SoundEngine::releaseFactorFor (int note, float seconds) const noexcept
{
    // The top of the keyboard has no dampers: those strings always ring out the same way.
    if (note > 88)
        seconds = 0.18f;
    return (float) std::exp (-1.0 / (std::max (0.25 * seconds, 0.005) * sampleRate));
}

//==============================================================================
void SoundEngine::computePitchRatios (int numFrames)
{
    const double phaseStep = 88.0 / sampleRate;
    float factor = 1.0f;
    numPitchRuns = 0;

    for (int group = 0; group < numFrames; group += 16)
    {
        vibratoPhase += phaseStep;
        if (vibratoPhase >= 1.0)
            vibratoPhase -= 1.0;

        float semis = pitchBend;
        if (! exactlyEqual (modWheel, 0.0f))
            semis += (float) std::sin (juce::MathConstants<double>::twoPi * vibratoPhase) * modWheel * 0.4f;
        factor = exactlyEqual (semis, 0.0f) ? 1.0f : std::exp2 (semis / 12.0f);

        const int end = std::min (group + 16, numFrames);
        std::fill (pitchRatio.begin() + group, pitchRatio.begin() + end, factor);

        if (numPitchRuns == 0 || ! exactlyEqual (pitchRatio[(size_t) pitchRunStarts[(size_t) numPitchRuns - 1]], factor))
            pitchRunStarts[(size_t) numPitchRuns++] = group;
    }
    pitchRunStarts[(size_t) numPitchRuns] = numFrames;
}

void SoundEngine::renderVoice (Voice& voice)
{
    const auto& sample = *voice.sample;
    const int channels = sample.audio.getNumChannels();
    const VoiceSource source { sample.audio.getReadPointer (0),
                               sample.audio.getReadPointer (std::min (channels - 1, 1)),
                               (double) (sample.audio.getNumSamples() - 3) };

    for (int run = 0; run < numPitchRuns; ++run)
    {
        const int start = pitchRunStarts[(size_t) run];
        const int length = pitchRunStarts[(size_t) run + 1] - start;
        const double step = (double) pitchRatio[(size_t) start] * voice.increment;

        // The envelope first, in its own little loop: it is a recurrence, the
        // interpolation below is not.
        int alive = length;
        bool dies = false;
        const float* levels = nullptr;
        if (voice.releasing)
        {
            float level = voice.level;
            const float factor = voice.releaseFactor;
            float* env = envelope.data();
            for (int k = 0; k < length; ++k)
            {
                level *= factor;
                if (level < silentLevel)
                {
                    alive = k;
                    dies = true;
                    break;
                }
                env[k] = level;
            }
            voice.level = level;
            levels = env;
        }
        else if (voice.level < voice.target)
        {
            float level = voice.level;
            const float attackStep = voice.attackStep;
            const float target = voice.target;
            float* env = envelope.data();
            for (int k = 0; k < length; ++k)
            {
                if (level < target)
                    level = std::min (level + attackStep, target);
                env[k] = level;
            }
            voice.level = level;
            levels = env;
        }

        const double from = voice.position;
        const int playable = framesBeforeEnd (source, from, step, alive);

        if (voice.soft)
            renderSoftVoiceRun (voice, source, from, step, playable, levels, mixLeft.data() + start, mixRight.data() + start);
        else if (levels != nullptr)
            kernel->mixEnvelope (source, from, step, playable, levels, mixLeft.data() + start, mixRight.data() + start);
        else
            kernel->mixSteady (source, from, step, playable, voice.level, mixLeft.data() + start, mixRight.data() + start);

        voice.position = from + (double) playable * step;

        if (playable < length)
        {
            // Either the release has faded out or the recording has run out; in the
            // second case the envelope had already moved on for the frame that ran out.
            if (! (dies && playable == alive) && levels != nullptr)
                voice.level = levels[playable];
            voice.active = false;
            return;
        }
    }
}

void SoundEngine::renderSoftVoiceRun (Voice& voice, const VoiceSource& source, double from, double step, int count,
                                      const float* levels, float* outLeft, float* outRight)
{
    // The voice alone into scratch, then through its low-pass into the mix.
    float* l = softScratchLeft.data();
    float* r = softScratchRight.data();
    std::fill_n (l, count, 0.0f);
    std::fill_n (r, count, 0.0f);
    if (levels != nullptr)
        kernel->mixEnvelope (source, from, step, count, levels, l, r);
    else
        kernel->mixSteady (source, from, step, count, voice.level, l, r);

    const float a = voice.softCoefficient;
    float yl = voice.softLeft, yr = voice.softRight;
    for (int k = 0; k < count; ++k)
    {
        yl += a * (l[k] - yl);
        yr += a * (r[k] - yr);
        outLeft[k] += yl;
        outRight[k] += yr;
    }
    voice.softLeft = yl;
    voice.softRight = yr;
}

void SoundEngine::render (float* left, float* right, int numFrames)
{
    if (numFrames <= 0 || (size_t) numFrames > mixLeft.size() || left == nullptr || right == nullptr)
        return;

    // Decaying filters and reverb tails must not fall into denormals, whoever calls us.
    const juce::ScopedNoDenormals noDenormals;

    std::fill_n (mixLeft.data(), numFrames, 0.0f);
    std::fill_n (mixRight.data(), numFrames, 0.0f);

    computePitchRatios (numFrames);

    bool voicesSounded = false;
    for (auto& voice : voices)
    {
        if (voice.active)
        {
            renderVoice (voice);
            voicesSounded = true;
        }
    }

    renderOutput (left, right, numFrames, voicesSounded);
}

void SoundEngine::renderOutput (float* left, float* right, int numFrames, bool voicesSounded)
{
    // Nothing playing, the tone filters at rest and the reverb asleep: the output stage
    // would add exact zeros, so it can rest too.
    const bool filtersAtRest = exactlyEqual (toneFilterLeft.s1, 0.0f) && exactlyEqual (toneFilterLeft.s2, 0.0f)
                               && exactlyEqual (toneFilterRight.s1, 0.0f) && exactlyEqual (toneFilterRight.s2, 0.0f);
    if (! voicesSounded && filtersAtRest && reverbAsleep)
    {
        // Nothing to hear a control move on: it arrives at once.
        if (areControlsMoving())
        {
            volumeRamp.jumpTo (volumeRamp.target);
            toneRamp.jumpTo (toneRamp.target);
            reverbRamp.jumpTo (reverbRamp.target);
            setToneFilters (toneRamp.target);
            reverbSend = reverbRamp.target;
            dryGain = 1.0f - 0.35f * reverbSend;
        }
        return;
    }

    float* mixL = mixLeft.data();
    float* mixR = mixRight.data();
    float* revL = reverbLeft.data();
    float* revR = reverbRight.data();

    // While the tone moves, the filters are retuned every 16 frames along its ramp.
    int filtered = 0;
    while (filtered < numFrames && toneRamp.isMoving())
    {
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

    const float* sends = nullptr;
    if (reverbRamp.isMoving())
    {
        float* s = sendRamp.data();
        for (int i = 0; i < numFrames; ++i)
        {
            s[i] = reverbRamp.advance (1);
            revL[i] = mixL[i] * (s[i] * 0.5f);
            revR[i] = mixR[i] * (s[i] * 0.5f);
        }
        sends = s;
        reverbSend = reverbRamp.value();
        dryGain = 1.0f - 0.35f * reverbSend;
    }
    else
    {
        const float send = reverbSend * 0.5f;
        for (int i = 0; i < numFrames; ++i)
        {
            revL[i] = mixL[i] * send;
            revR[i] = mixR[i] * send;
        }
    }

    const bool inputSilent = exactlyEqual (std::max (peakOf (revL, numFrames), peakOf (revR, numFrames)), 0.0f);
    if (! (inputSilent && reverbAsleep))
    {
        reverbAsleep = false;
        reverbUnit.processStereo (revL, revR, numFrames);

        const float outputPeak = std::max (peakOf (revL, numFrames), peakOf (revR, numFrames));
        if (inputSilent && outputPeak < reverbSleepLevel)
            reverbQuietFrames += numFrames;
        else
            reverbQuietFrames = 0;

        if (reverbQuietFrames >= reverbSleepAfterFrames)
        {
            reverbUnit.reset();
            reverbAsleep = true;
            reverbQuietFrames = 0;
        }
    }

    if (sends != nullptr || volumeRamp.isMoving())
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const float gain = volumeRamp.advance (1);
            const float dry = sends != nullptr ? 1.0f - 0.35f * sends[i] : dryGain;
            left[i] += (mixL[i] * dry + revL[i]) * gain;
            right[i] += (mixR[i] * dry + revR[i]) * gain;
        }
        return;
    }

    const float gain = volumeRamp.value();
    const float dry = dryGain;
    for (int i = 0; i < numFrames; ++i)
    {
        left[i] += (mixL[i] * dry + revL[i]) * gain;
        right[i] += (mixR[i] * dry + revR[i]) * gain;
    }
}

} // namespace tessarel
