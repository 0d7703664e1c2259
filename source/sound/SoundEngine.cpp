#include "sound/SoundEngine.h"

#include "sound/PianoLoader.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{

int SoundEngine::layerForVelocity (float velocity) noexcept
{
    if (velocity < 0.32f) return 0;
    if (velocity < 0.55f) return 1;
    if (velocity < 0.78f) return 2;
    return 3;
}

SoundEngine::SoundEngine (std::shared_ptr<orevan::Library> lib, const InstrumentPreset& instrument)
    : library (std::move (lib)),
      preset (instrument.sanitised()),
      dampers (preset.release, sampleRate),
      output (preset.outputGain, sampleRate)
{
    if (library != nullptr)
        for (size_t i = 0; i < layerSets.size(); ++i)
            layerSets[i] = library->findSet (pianoSetNames[i]);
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
}

void SoundEngine::ensureCapacity (int frames)
{
    if (frames <= 0 || (size_t) frames <= mixLeft.size())
        return;

    const auto n = (size_t) frames;
    for (auto* buffer : { &mixLeft, &mixRight, &pitchRatio, &envelope, &softScratchLeft, &softScratchRight })
        buffer->resize (n, 0.0f);
    pitchRunStarts.resize (n / 16 + 2, 0);
    output.ensureCapacity (frames);
}

void SoundEngine::prepareBlock (const EngineControls& controls) noexcept
{
    output.setControls (controls, anyVoiceActive());
}

bool SoundEngine::anyVoiceActive() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; });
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
        dampers.releaseKey (data1, voices);
    }
    else if (status == 0xB0 && data1 == 64)
    {
        dampers.setSustainDepth (data2, voices);
    }
    else if (status == 0xB0 && data1 == 66)
    {
        dampers.setSostenuto (data2 >= 64, voices);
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
    }
}

void SoundEngine::releaseEverything()
{
    dampers.liftEverything();
    for (auto& voice : voices)
        if (voice.active)
            cut (voice, 0.05f);
}

void SoundEngine::cut (Voice& voice, float seconds) const noexcept
{
    voice.release (releaseFactorFor (voice.note, seconds, sampleRate));
}

void SoundEngine::startNote (int note, int velocityByte)
{
    dampers.pressKey (note);

    // A repeated key cuts its previous sound within a few milliseconds instead of stacking.
    for (auto& voice : voices)
        if (voice.active && ! voice.releasing && voice.note == note)
            cut (voice, 0.01f);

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

    // Under the soft pedal the voice is struck softer and darker.
    const float level = dampers.strike (voice, (std::pow (voice.velocity, 1.4f) * 0.55f + 0.45f) * preset.gain);
    voice.target = level;
    voice.attackStep = level / (float) (sampleRate * 0.0015);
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

    output.process (mixLeft.data(), mixRight.data(), left, right, numFrames, voicesSounded);
}

} // namespace tessarel
