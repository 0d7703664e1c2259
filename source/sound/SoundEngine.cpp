#include "sound/SoundEngine.h"

#include "sound/PianoLoader.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{

namespace
{
    std::array<const orevan::SampleSet*, 4> findLayers (const orevan::Library* library)
    {
        std::array<const orevan::SampleSet*, 4> sets {};
        if (library != nullptr)
            for (size_t i = 0; i < sets.size(); ++i)
                sets[i] = library->findSet (pianoSetNames[i]);
        return sets;
    }
}

SoundEngine::SoundEngine (std::shared_ptr<orevan::Library> lib, const InstrumentPreset& instrument)
    : library (std::move (lib)),
      layerSets (findLayers (library.get())),
      releaseSet (library != nullptr ? library->findSet (pianoReleaseSetName) : nullptr),
      touch (Touch::of (layerSets)),
      preset (instrument.sanitised()),
      dampers (preset.release, sampleRate),
      output (preset.outputGain, sampleRate)
{
}

void SoundEngine::setSampleRate (double rate)
{
    if (! (rate > 0.0 && std::isfinite (rate)))
        return;

    sampleRate = rate;
    dampers.setSampleRate (rate);
    output.setSampleRate (rate);
    for (auto& voice : voices)
        voice.active = false;
    for (auto& voice : releaseVoices)
        voice.active = false;
}

void SoundEngine::ensureCapacity (int frames)
{
    if (frames <= 0 || (size_t) frames <= mixLeft.size())
        return;

    const auto n = (size_t) frames;
    for (auto* buffer : { &mixLeft, &mixRight, &pitchRatio, &envelope, &blendEnvelope, &softScratchLeft, &softScratchRight })
        buffer->resize (n, 0.0f);
    pitchRunStarts.resize (n / 16 + 2, 0);
    output.ensureCapacity (frames);
}

void SoundEngine::prepareBlock (const EngineControls& controls) noexcept
{
    ++blockSerial;
    output.setControls (controls, anyVoiceActive());
}

bool SoundEngine::anyVoiceActive() const noexcept
{
    const auto active = [] (const Voice& v) { return v.active; };
    return std::any_of (voices.begin(), voices.end(), active) || std::any_of (releaseVoices.begin(), releaseVoices.end(), active);
}

int SoundEngine::countActiveVoices() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.active && ! v.stolen; });
}

int SoundEngine::countReleaseSounds() const noexcept
{
    return (int) std::count_if (releaseVoices.begin(), releaseVoices.end(), [] (const Voice& v) { return v.active && ! v.stolen; });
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
        dampers.releaseKey (data1, voices);
        soundReleases();
    }
    else if (status == 0xB0 && data1 == 64)
    {
        dampers.setSustainDepth (data2, voices);
        soundReleases();
    }
    else if (status == 0xB0 && data1 == 66)
    {
        dampers.setSostenuto (data2 >= 64, voices);
        soundReleases();
    }
    else if (status == 0xB0 && data1 == 67)
    {
        dampers.setSoftPedal (data2 >= 64);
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
        dampers.releaseHeldKeys (voices);
        soundReleases();
    }
}

void SoundEngine::releaseEverything()
{
    dampers.liftEverything();
    for (auto& voice : voices)
        if (voice.active)
            cut (voice, 0.05f);
    for (auto& voice : releaseVoices)
        if (voice.active)
            cut (voice, 0.05f);
}

void SoundEngine::cut (Voice& voice, float seconds) const noexcept
{
    voice.release (releaseFactorFor (voice.note, seconds, sampleRate));
}

Voice& SoundEngine::takeSlot (Voice* slots, int count, int maxSounding) noexcept
{
    int sounding = 0;
    Voice* free = nullptr;
    for (int i = 0; i < count; ++i)
    {
        if (! slots[i].active)
            free = free != nullptr ? free : &slots[i];
        else if (! slots[i].stolen)
            ++sounding;
    }

    if (sounding >= maxSounding)
    {
        // The quietest now, the oldest among equals. A note struck in this block has not
        // sounded yet (its level is still 0), so it is spared: a chord keeps all its notes.
        Voice* victim = nullptr;
        float victimLoudness = 0.0f;
        for (const bool spareThisBlock : { true, false })
        {
            for (int i = 0; i < count; ++i)
            {
                auto& v = slots[i];
                if (! v.active || v.stolen || (spareThisBlock && v.startBlock == blockSerial))
                    continue;
                const float loudness = v.loudnessNow();
                if (victim == nullptr || loudness < victimLoudness || (loudness <= victimLoudness && v.serial < victim->serial))
                {
                    victim = &v;
                    victimLoudness = loudness;
                }
            }
            if (victim != nullptr)
                break;
        }
        if (victim != nullptr)
            fadeOut (*victim);
    }

    if (free == nullptr)
    {
        // Every spare slot is still fading a stolen note: the one nearest silence ends now.
        free = &slots[0];
        for (int i = 0; i < count; ++i)
            if (slots[i].stolen && (! free->stolen || slots[i].level < free->level))
                free = &slots[i];
    }
    return *free;
}

void SoundEngine::fadeOut (Voice& voice) const noexcept
{
    voice.releasing = true;
    voice.damping = false;
    voice.stolen = true;
    voice.target = 0.0f;
    voice.fadeStep = std::max (voice.level, silentLevel) / (float) (sampleRate * stealFadeSeconds);
}

void SoundEngine::startNote (int note, int velocityByte)
{
    dampers.pressKey (note);

    // A repeated key cuts its previous sound within a few milliseconds instead of stacking.
    for (auto& voice : voices)
        if (voice.active && ! voice.releasing && voice.note == note)
            cut (voice, 0.01f);

    // A layer with no recording leaves the note silent, and takes no other note's voice.
    const auto strike = touch->strike (note, velocityByte, preset.gain);
    if (strike.main == nullptr)
        return;

    auto& voice = takeSlot (voices.data(), numSlots, numVoices);
    voice = Voice {};
    voice.note = note;
    voice.velocity = (float) velocityByte / 127.0f;
    voice.startBlock = blockSerial;
    voice.serial = ++noteSerial;

    const auto& sample = *strike.main;
    voice.sample = &sample;
    voice.increment = std::pow (2.0, (note - sample.rootNote) / 12.0) * sample.sampleRate / sampleRate;
    voice.position = strike.mainStart;

    if (strike.blend != nullptr && strike.mainGain > 0.0f)
    {
        const auto& blend = *strike.blend;
        voice.blendSample = &blend;
        voice.blendIncrement = std::pow (2.0, (note - blend.rootNote) / 12.0) * blend.sampleRate / sampleRate;
        voice.blendPosition = strike.blendStart;
        voice.blendRatio = strike.blendGain / strike.mainGain;
    }

    // Under the soft pedal the voice is struck softer and darker.
    const float level = dampers.strike (voice, strike.mainGain);
    voice.target = level;
    voice.struck = level;
    voice.attackStep = level / (float) (sampleRate * 0.0015);
    voice.active = true;
}

void SoundEngine::soundReleases() noexcept
{
    for (auto& voice : voices)
    {
        if (voice.damperFalls == voice.damperFallsHeard)
            continue;
        voice.damperFallsHeard = voice.damperFalls;
        if (voice.active && ! voice.stolen)
            startRelease (voice);
    }
}

void SoundEngine::startRelease (const Voice& note) noexcept
{
    const auto* take = releaseSet != nullptr ? releaseSet->nearest (note.note) : nullptr;
    if (take == nullptr || note.sample == nullptr || ! (take->attackPeak > 0.0f))
        return;

    // As loud as the strike was (its attack peak), and fading as the note has faded: a
    // note held one second releases releaseBelowAttackDb under its attack, a shorter one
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
        const auto& blend = *note.blendSample;
        attackPeak += note.blendRatio * blend.attackPeak;
        oneSecond += note.blendRatio * oneSecondInto (blend, note.blendIncrement);
    }
    const float now = note.loudnessNow();
    const float ringing = oneSecond > 0.0f ? std::min (2.0f, now / (note.struck * oneSecond)) : 0.0f;
    const float gain = note.struck * attackPeak * std::pow (10.0f, releaseBelowAttackDb / 20.0f) * ringing / take->attackPeak;
    if (! (gain > silentLevel) || ! std::isfinite (gain))
        return;

    auto& voice = takeSlot (releaseVoices.data(), numReleaseSlots, maxReleaseSounds);
    voice = Voice {};
    voice.note = note.note;
    voice.velocity = note.velocity;
    voice.startBlock = blockSerial;
    voice.serial = ++noteSerial;
    voice.sample = take;
    voice.increment = take->sampleRate / sampleRate;
    voice.position = take->startOffset;
    voice.target = gain;
    voice.attackStep = gain / (float) (sampleRate * 0.0015);
    voice.active = true;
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

namespace
{
    VoiceSource sourceOf (const orevan::NoteSample& sample) noexcept
    {
        const int channels = sample.audio.getNumChannels();
        return { sample.audio.getReadPointer (0), sample.audio.getReadPointer (std::min (channels - 1, 1)),
                 (double) (sample.audio.getNumSamples() - 3) };
    }
}

void SoundEngine::renderVoice (Voice& voice)
{
    const VoiceSource source = sourceOf (*voice.sample);
    VoiceSource blendSource {};
    const VoiceSource* blend = nullptr;
    if (voice.blendSample != nullptr)
    {
        blendSource = sourceOf (*voice.blendSample);
        blend = &blendSource;
    }

    for (int run = 0; run < numPitchRuns; ++run)
    {
        const int start = pitchRunStarts[(size_t) run];
        const int length = pitchRunStarts[(size_t) run + 1] - start;
        const double step = (double) pitchRatio[(size_t) start] * voice.increment;
        const double blendStep = (double) pitchRatio[(size_t) start] * voice.blendIncrement;

        // The envelope first, in its own little loop: it is a recurrence, the
        // interpolation below is not.
        int alive = length;
        bool dies = false;
        const float* levels = nullptr;
        if (voice.stolen)
        {
            float level = voice.level;
            const float fadeStep = voice.fadeStep;
            float* env = envelope.data();
            for (int k = 0; k < length; ++k)
            {
                level -= fadeStep;
                if (level <= 0.0f)
                {
                    alive = k;
                    dies = true;
                    level = 0.0f;
                    break;
                }
                env[k] = level;
            }
            voice.level = level;
            levels = env;
        }
        else if (voice.releasing)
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
        int playable = framesBeforeEnd (source, from, step, alive);
        if (blend != nullptr)
            playable = framesBeforeEnd (*blend, voice.blendPosition, blendStep, playable);

        if (voice.soft)
            renderSoftVoiceRun (voice, source, blend, step, blendStep, playable, levels, mixLeft.data() + start, mixRight.data() + start);
        else
            mixRun (voice, source, blend, step, blendStep, playable, levels, mixLeft.data() + start, mixRight.data() + start);

        voice.position = from + (double) playable * step;
        voice.blendPosition += (double) playable * blendStep;

        if (playable < length)
        {
            // Either the release has faded out or a recording has run out; in the
            // second case the envelope had already moved on for the frame that ran out.
            if (! (dies && playable == alive) && levels != nullptr)
                voice.level = levels[playable];
            voice.active = false;
            return;
        }
    }
}

void SoundEngine::mixRun (Voice& voice, const VoiceSource& main, const VoiceSource* blend, double step, double blendStep,
                          int count, const float* levels, float* outLeft, float* outRight)
{
    if (levels != nullptr)
        kernel->mixEnvelope (main, voice.position, step, count, levels, outLeft, outRight);
    else
        kernel->mixSteady (main, voice.position, step, count, voice.level, outLeft, outRight);

    if (blend == nullptr)
        return;

    const float ratio = voice.blendRatio;
    if (levels != nullptr)
    {
        float* scaled = blendEnvelope.data();
        for (int k = 0; k < count; ++k)
            scaled[k] = levels[k] * ratio;
        kernel->mixEnvelope (*blend, voice.blendPosition, blendStep, count, scaled, outLeft, outRight);
    }
    else
    {
        kernel->mixSteady (*blend, voice.blendPosition, blendStep, count, voice.level * ratio, outLeft, outRight);
    }
}

void SoundEngine::renderSoftVoiceRun (Voice& voice, const VoiceSource& main, const VoiceSource* blend, double step,
                                      double blendStep, int count, const float* levels, float* outLeft, float* outRight)
{
    // The voice alone into scratch, then through its low-pass into the mix.
    float* l = softScratchLeft.data();
    float* r = softScratchRight.data();
    std::fill_n (l, count, 0.0f);
    std::fill_n (r, count, 0.0f);
    mixRun (voice, main, blend, step, blendStep, count, levels, l, r);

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
    for (auto* pool : { voices.data(), releaseVoices.data() })
    {
        const int count = pool == voices.data() ? numSlots : numReleaseSlots;
        for (int i = 0; i < count; ++i)
        {
            if (pool[i].active)
            {
                renderVoice (pool[i]);
                voicesSounded = true;
            }
        }
    }

    output.process (mixLeft.data(), mixRight.data(), left, right, numFrames, voicesSounded);
}

} // namespace tessarel
