/*
 * Turns channel messages into piano sound. Note and pedal messages go to the dampers, and every
 * damper change is followed by a call that starts release sounds for the dampers that fell. render
 * mixes all active note voices, then all release voices, into two mix buffers run by run of the
 * wheels. It then lets the sympathetic resonance hear and add to that mix, and hands the result to
 * the output stage, which writes the caller's buffers. Buffers are sized by ensureCapacity, and a
 * change of sample rate is passed to every part and silences the note voices.
 */
#include "sound/SoundEngine.h"

#include "common/ChannelMessage.h"
#include "sound/PianoLoader.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{

namespace
{
    // With no library, or a set name it lacks, the entry stays null.
    std::array<const orevan::SampleSet*, 4> findLayers (const orevan::Library* library)
    {
        std::array<const orevan::SampleSet*, 4> sets {};
        if (library != nullptr)
            for (size_t i = 0; i < sets.size(); ++i)
                sets[i] = library->findSet (pianoSetNames[i]);
        return sets;
    }

    // The strings' partials are measured on the clearest recordings there are.
    const orevan::SampleSet* loudestLayer (const std::array<const orevan::SampleSet*, 4>& sets)
    {
        // Searches from the last layer backwards, skipping null and empty sets; with none usable
        // the tuning is given null.
        for (auto it = sets.rbegin(); it != sets.rend(); ++it)
            if (*it != nullptr && ! (*it)->samples.empty())
                return *it;
        return nullptr;
    }
}

// Members are initialised in declaration order, so the initialisers that read library, layerSets,
// preset or sampleRate rely on those being declared earlier. A null library gives null layers and
// no release set.
SoundEngine::SoundEngine (std::shared_ptr<orevan::Library> lib, const InstrumentPreset& instrument)
    : library (std::move (lib)),
      layerSets (findLayers (library.get())),
      touch (Touch::of (layerSets)),
      preset (instrument.sanitised()),
      releases (library != nullptr ? library->findSet (pianoReleaseSetName) : nullptr),
      dampers (preset.release, sampleRate),
      resonance (StringTuning::of (loudestLayer (layerSets)), sampleRate),
      output (preset.outputGain, sampleRate)
{
}

void SoundEngine::setSampleRate (double rate)
{
    // Written as a negated test so that NaN, which fails every comparison, is refused along with
    // zero, negative and infinite rates; the old rate then stays.
    if (! (rate > 0.0 && std::isfinite (rate)))
        return;

    sampleRate = rate;
    dampers.setSampleRate (rate);
    resonance.setSampleRate (rate);
    output.setSampleRate (rate);
    allocator.setSampleRate (rate);
    releases.setSampleRate (rate);
    // Note voices are silenced because each one's increment was worked out from the old rate.
    for (auto& voice : voices)
        voice.silence();
}

void SoundEngine::ensureCapacity (int frames)
{
    // Buffers only ever grow: a smaller or non-positive frame count does nothing. The check uses
    // mixLeft alone because all six buffers are resized together.
    if (frames <= 0 || (size_t) frames <= mixLeft.size())
        return;

    const auto n = (size_t) frames;
    for (auto* buffer : { &mixLeft, &mixRight, &envelope, &blendEnvelope, &softScratchLeft, &softScratchRight })
        buffer->resize (n, 0.0f);
    wheels.ensureCapacity (frames);
    output.ensureCapacity (frames);
}

void SoundEngine::prepareBlock (const EngineControls& controls) noexcept
{
    allocator.startBlock();
    releases.startBlock();
    resonance.setAmount (controls.resonance);
    // The output stage is told whether anything still sounds, counting strings that still ring
    // after the notes have gone.
    output.setControls (controls, anyVoiceActive() || ! resonance.isAtRest());
}

bool SoundEngine::anyVoiceActive() const noexcept
{
    return allocator.anyActive() || releases.anyActive();
}

int SoundEngine::countActiveVoices() const noexcept
{
    return allocator.countSounding();
}

int SoundEngine::countReleaseSounds() const noexcept
{
    return releases.countSounding();
}

//==============================================================================
void SoundEngine::handleEvent (const uint8_t* data, int size)
{
    // Only whole three-byte messages play: the two-byte ones (program change, channel
    // pressure) mean nothing to the piano.
    if (size < 3)
        return;

    const auto message = classifyMessage (data, size);
    const int data1 = message.data1;
    const int data2 = message.data2;
    switch (message.kind)
    {
        case MessageKind::noteOn:
            startNote (data1, data2);
            break;
        case MessageKind::noteOff:
            // The damper falls first, so answerDamperFalls finds it and sounds its release.
            dampers.releaseKey (data1, voices);
            releases.answerDamperFalls (voices);
            break;
        case MessageKind::sustain:
            dampers.setSustainDepth (data2, voices);
            releases.answerDamperFalls (voices);
            break;
        case MessageKind::sostenuto:
            dampers.setSostenuto (data2 >= 64, voices);
            releases.answerDamperFalls (voices);
            break;
        case MessageKind::softPedal:
            dampers.setSoftPedal (data2 >= 64);
            break;
        case MessageKind::pitchBend:
            wheels.setBend (message.bend14());
            break;
        case MessageKind::modWheel:
            wheels.setModWheel (data2);
            break;
        case MessageKind::allSoundOff:
        case MessageKind::allNotesOff:
            releaseEverything();
            break;
        case MessageKind::modeChange:
            // Omni and mono/poly mode changes end the notes as their keys would, and leave
            // the pedals as they are.
            dampers.releaseHeldKeys (voices);
            releases.answerDamperFalls (voices);
            break;
        case MessageKind::resetControllers:
            // Reset all controllers: the wheels back to rest and the three pedals up, as
            // their own messages would put them.
            wheels.setBend (8192);
            wheels.setModWheel (0);
            dampers.setSoftPedal (false);
            // Sostenuto comes up before sustain, and release sounds are answered once after both,
            // covering every damper the two let fall.
            dampers.setSostenuto (false, voices);
            dampers.setSustainDepth (0, voices);
            releases.answerDamperFalls (voices);
            break;
        case MessageKind::otherController:
        case MessageKind::otherChannelMessage:
        case MessageKind::invalid:
            break;
    }
}

void SoundEngine::silenceNow() noexcept
{
    dampers.liftEverything();
    for (auto& voice : voices)
        voice.silence();
    releases.silenceAll();
    output.forgetTails();
}

void SoundEngine::releaseEverything()
{
    // Everything fades over 50 ms: note voices, release sounds and the free strings.
    dampers.liftEverything();
    for (auto& voice : voices)
        if (voice.active)
            voice.cut (0.05f, sampleRate);
    releases.cutAll (0.05f);
    resonance.cut (0.05f);
}

void SoundEngine::startNote (int note, int velocityByte)
{
    dampers.pressKey (note);

    // A repeated key cuts its previous sound within a few milliseconds instead of stacking.
    for (auto& voice : voices)
        if (voice.active && ! voice.releasing && voice.note == note)
            voice.cut (0.01f, sampleRate);

    // A layer with no recording leaves the note silent, and takes no other note's voice.
    const auto strike = touch->strike (note, velocityByte, preset.gain);
    // No main take means this layer has no recording for the note. Returning here, before
    // allocator.take, leaves every voice as it was.
    if (strike.main == nullptr)
        return;

    // The velocity byte is scaled to 0..1, with 127 giving 1.0.
    auto& voice = allocator.take (note, (float) velocityByte / 127.0f);
    // The playback step per output frame is the pitch ratio from the take's root times the take's
    // rate over the engine's. Note 62 on a 44100 Hz take rooted at 60, played at 48000 Hz, gives
    // 2^(2/12) * 44100 / 48000 ≈ 1.0313.
    const auto incrementFor = [&] (const orevan::NoteSample& take)
    { return std::pow (2.0, (note - take.rootNote) / 12.0) * take.sampleRate / sampleRate; };

    voice.play (*strike.main, strike.mainStart, incrementFor (*strike.main));
    // The blend plays at blendGain/mainGain relative to the main take. A zero main gain skips the
    // blend, which also avoids dividing by zero.
    if (strike.blend != nullptr && strike.mainGain > 0.0f)
        voice.playAlong (*strike.blend, strike.blendStart, incrementFor (*strike.blend), strike.blendGain / strike.mainGain,
                         strike.blendAlike);

    // Under the soft pedal the voice is struck softer and darker.
    voice.strike (dampers.strike (voice, strike.mainGain), sampleRate);
}

//==============================================================================
namespace
{
    VoiceSource sourceOf (const orevan::NoteSample& sample) noexcept
    {
        if (sample.isCompact())
        {
            VoiceSource source { nullptr, nullptr, (double) (sample.compactFrames - 3) };
            source.left16 = sample.compactChannel (0);
            // min(channels - 1, 1) picks channel 1 when there are two or more channels and channel
            // 0 for a mono take, which then feeds both sides.
            source.right16 = sample.compactChannel (std::min (sample.compactChannels - 1, 1));
            source.scale = sample.compactScale;
            return source;
        }
        const int channels = sample.audio.getNumChannels();
        // The same channel rule applies to takes held as float audio.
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

    for (int run = 0; run < wheels.numRuns(); ++run)
    {
        // Each run of the wheels has one pitch ratio, taken at its first frame, so the step is
        // constant within a run.
        const int start = wheels.runStart (run);
        const int length = wheels.runStart (run + 1) - start;
        const double step = (double) wheels.ratioAt (start) * voice.increment;
        const double blendStep = (double) wheels.ratioAt (start) * voice.blendIncrement;

        const auto moving = voice.runEnvelope (envelope.data(), length);
        const float* levels = moving.levels;

        // The run is cut short where the take ends, where the envelope stops being alive, or where
        // the blend runs out, whichever comes first. An in-step blend is measured at the main
        // position, shifted by its offset.
        int playable = framesBeforeEnd (source, voice.position, step, moving.alive);
        if (blend != nullptr && voice.blendInStep)
            playable = framesBeforeEnd (alongEnd (*blend, voice.blendOffset), voice.position, step, playable);
        else if (blend != nullptr)
            playable = framesBeforeEnd (*blend, voice.blendPosition, blendStep, playable);

        if (voice.soft)
            renderSoftVoiceRun (voice, source, blend, step, blendStep, playable, levels, mixLeft.data() + start, mixRight.data() + start);
        else
            mixRun (voice, source, blend, step, blendStep, playable, levels, mixLeft.data() + start, mixRight.data() + start);

        voice.advance (playable, step, blendStep);
        // Fewer frames than the run means the voice ended inside it, so it is stopped and the
        // later runs and the prefetch are skipped.
        if (playable < length)
        {
            voice.stopAfter (moving, playable);
            return;
        }
    }

    // The next block will most likely be as long as this one, at the same step.
    const int blockFrames = wheels.runStart (wheels.numRuns());
    // Uses the ratio at the block's last frame, falling back to frame 0 for an empty block.
    const double ratio = (double) wheels.ratioAt (std::max (blockFrames - 1, 0));
    prefetchAhead (source, voice.position, ratio * voice.increment, blockFrames);
    if (blend != nullptr)
        prefetchAhead (*blend, voice.blendPosition, ratio * voice.blendIncrement, blockFrames);
}

void SoundEngine::mixRun (Voice& voice, const VoiceSource& main, const VoiceSource* blend, double step, double blendStep,
                          int count, const float* levels, float* outLeft, float* outRight)
{
    if (blend == nullptr)
    {
        if (levels != nullptr)
            kernel->mixEnvelope (main, voice.position, step, count, levels, outLeft, outRight);
        else
            kernel->mixSteady (main, voice.position, step, count, voice.level, outLeft, outRight);
        return;
    }

    // The second take at its share of the level.
    const float ratio = voice.blendRatio;
    // Without an envelope, the blend's share is applied to the steady level instead, so no scaled
    // buffer is needed.
    const float* scaled = nullptr;
    if (levels != nullptr)
    {
        float* along = blendEnvelope.data();
        // The envelope is scaled by the blend's share into its own buffer: level 0.8 at ratio 0.5
        // gives 0.4.
        for (int k = 0; k < count; ++k)
            along[k] = levels[k] * ratio;
        scaled = along;
    }

    // An in-step blend is read at the main position plus its offset, so one pair call mixes both
    // takes. Otherwise each take is mixed at its own position and step.
    if (voice.blendInStep)
    {
        if (levels != nullptr)
            kernel->mixPairEnvelope (main, *blend, voice.blendOffset, voice.position, step, count, levels, scaled, outLeft, outRight);
        else
            kernel->mixPairSteady (main, *blend, voice.blendOffset, voice.position, step, count, voice.level,
                                   voice.level * ratio, outLeft, outRight);
        return;
    }

    if (levels != nullptr)
    {
        // Both calls add into the same outputs, so the kernels accumulate rather than overwrite.
        kernel->mixEnvelope (main, voice.position, step, count, levels, outLeft, outRight);
        kernel->mixEnvelope (*blend, voice.blendPosition, blendStep, count, scaled, outLeft, outRight);
    }
    else
    {
        kernel->mixSteady (main, voice.position, step, count, voice.level, outLeft, outRight);
        kernel->mixSteady (*blend, voice.blendPosition, blendStep, count, voice.level * ratio, outLeft, outRight);
    }
}

void SoundEngine::renderSoftVoiceRun (Voice& voice, const VoiceSource& main, const VoiceSource* blend, double step,
                                      double blendStep, int count, const float* levels, float* outLeft, float* outRight)
{
    // The voice alone into scratch, then through its low-pass into the mix.
    float* l = softScratchLeft.data();
    float* r = softScratchRight.data();
    // Cleared because mixRun adds into its outputs; only count frames are used.
    std::fill_n (l, count, 0.0f);
    std::fill_n (r, count, 0.0f);
    mixRun (voice, main, blend, step, blendStep, count, levels, l, r);
    voice.filterSoftInto (l, r, count, outLeft, outRight);
}

void SoundEngine::render (float* left, float* right, int numFrames)
{
    // Nothing is written when the block is larger than ensureCapacity prepared for, or when a
    // buffer is null.
    if (numFrames <= 0 || (size_t) numFrames > mixLeft.size() || left == nullptr || right == nullptr)
        return;

    // Decaying filters and reverb tails must not fall into denormals, whoever calls us.
    const juce::ScopedNoDenormals noDenormals;

    // Cleared for each block, since every voice, every release sound and the resonance add into
    // these.
    std::fill_n (mixLeft.data(), numFrames, 0.0f);
    std::fill_n (mixRight.data(), numFrames, 0.0f);

    // The wheels' runs and ratios for this block must be ready before any voice renders.
    wheels.compute (numFrames, sampleRate);

    // The notes first, then the release sounds: the mix adds them in this order.
    bool voicesSounded = false;
    for (auto& voice : voices)
    {
        if (voice.active)
        {
            renderVoice (voice);
            voicesSounded = true;
        }
    }
    // Release voices go through the same renderVoice path as notes.
    for (int i = 0; i < numReleaseSlots; ++i)
    {
        if (releases[i].active)
        {
            renderVoice (releases[i]);
            voicesSounded = true;
        }
    }

    // The strings left free by their dampers answer what the notes play.
    bool stringsRang = ! resonance.isAtRest();
    // The resonance learns which strings the dampers leave free before it hears the mix.
    resonance.followDampers (dampers, voices);
    resonance.process (mixLeft.data(), mixRight.data(), numFrames);
    // Rest is checked both before and after processing, so strings that come to rest during this
    // block still count as having rung.
    stringsRang = stringsRang || ! resonance.isAtRest();

    // The output stage writes the caller's buffers from the mix and is told whether anything
    // sounded this block.
    output.process (mixLeft.data(), mixRight.data(), left, right, numFrames, voicesSounded || stringsRang);
}

} // namespace tessarel
