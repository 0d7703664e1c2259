#include "processor/InstrumentCore.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{

InstrumentCore::InstrumentCore() : library (std::make_shared<orevan::Library> (juce::File()))
{
    engineMidi.ensureSize ((size_t) engineMidiBytes);
    generatedMidi.ensureSize ((size_t) engineMidiBytes);
    spareOutput.setSize (2, engineCapacity);
}

InstrumentCore::~InstrumentCore() = default;

void InstrumentCore::prepare (double newSampleRate, int maximumBlockSize)
{
    if (captureStorage == nullptr)
    {
        captureStorage = std::make_unique<CaptureQueue>();
        captureQueue.store (captureStorage.get(), std::memory_order_release);
    }

    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    engineCapacity = std::max ({ engineCapacity, maximumBlockSize, minimumEngineCapacity });
    spareOutput.setSize (2, engineCapacity, false, false, true);
    if (engine != nullptr)
    {
        engine->setSampleRate (sampleRate);
        engine->ensureCapacity (engineCapacity);
    }
}

void InstrumentCore::installEngine (std::unique_ptr<SoundEngine>& newEngine, std::shared_ptr<orevan::Library> newLibrary)
{
    library = std::move (newLibrary);
    std::swap (engine, newEngine);
    status.setEngineReady (true);
}

//==============================================================================
bool InstrumentCore::pushStripEvent (int strip, int variant, bool pressed)
{
    // Only what the window can produce gets in: the strip number ends up in the editor's
    // hands again as the active strip, and it indexes the strips it draws.
    if (strip < 0 || strip >= numStrips || variant < 0 || variant > 7)
        return false;

    const auto scope = stripFifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;
    stripEvents[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { strip, variant, pressed };
    return true;
}

const CaptureTake& InstrumentCore::currentTake()
{
    if (auto* queue = captureQueue.load (std::memory_order_acquire))
        queue->drain ([this] (const CapturedEvent& event) { take.add (event); });
    return take;
}

void InstrumentCore::triggerStrip (const StripContext& context, int strip, int variant, bool pressed, int samplePos,
                                   bool hostPlaying)
{
    const auto outcome = performer.triggerStrip (context, strip, variant, pressed, samplePos);
    if (outcome.restartClock)
        clock.restart (hostPlaying);
    if (outcome.heldReleased)
        status.setCurrentStep (-1);
    status.setActiveStrip (performer.getActiveStrip());
    status.setActiveColour ((int) performer.getHeldColour());  // chord colours
}

// Chord colours: the held chord changes colour under the hand when the effective colour moves.
void InstrumentCore::handleColourKey (BlockPlan& plan, int note, bool pressed, int samplePos)
{
    const auto latched = chordColourFromIndex (plan.params.asInt (Param::colour));
    if (pressed)
        colourKeys.press (note);
    else
        colourKeys.release (note);

    plan.context.colour = colourKeys.effective (latched);
    performer.recolourHeldChord (plan.context, samplePos);
    status.setActiveColour ((int) performer.getHeldColour());
}

//==============================================================================
// One block: the pedal, the window's strip presses, the host's MIDI with the pattern steps
// between its strip keys; then the engine renders between the events, the meter and the
// take follow what it played, and the instrument's own part goes back out to the host.
void InstrumentCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                   const ParameterSnapshot& params, const HostTransport& transport)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    engineMidi.clear();
    generatedMidi.clear();
    EngineMidiSink sink (engineMidi, generatedMidi);

    const bool following = transport.isFollowable();
    status.setTempo (transport.bpm, following);

    // When the host stops, whatever the accompaniment holds is let go, so no note hangs on
    // the MIDI output (or in the piano) while the song stands still.
    if (wasFollowingHost && ! transport.playing)
        performer.releaseAllPerformerNotes (sink, 0);
    wasFollowingHost = following;

    sendSustainPedal (sink, params);

    const auto selection = selectPattern (params.get (Param::style), params.get (Param::pattern));
    BlockPlan plan {
        sink,
        params,
        { sink, selection.patternActive, { params.asInt (Param::key), params.isOn (Param::minor) },
          params.asInt (Param::voicing), params.get (Param::humanize) },
        selection,
        StepClock::makeBlock (clock.ownPpq, transport.bpm, sampleRate, numSamples, following, transport.ppq),
        transport.playing,
        numSamples,
        0,
        {}
    };
    plan.timing.seconds = playedSeconds;
    plan.timing.hostBpm = transport.bpm;
    if (following)
    {
        plan.timing.hostPpq = transport.ppq;
        plan.timing.hostBarStart = transport.barStart;
        plan.timing.timeSigNumerator = (int8_t) transport.timeSigNumerator;
        plan.timing.timeSigDenominator = (int8_t) transport.timeSigDenominator;
    }

    // Chord colours: strips play a held colour key's colour, else the latched one; the notes
    // view's cells always offer the latched one.
    const auto latchedColour = chordColourFromIndex (params.asInt (Param::colour));
    plan.context.colour = params.isOn (Param::notes) ? latchedColour : colourKeys.effective (latchedColour);

    drainStripQueue (plan);
    routeHostMidi (midi, plan);

    renderEngine (buffer, plan);
    updateMeter (buffer, numSamples);
    captureBlock (plan);
    playedSeconds += numSamples / sampleRate;

    if (engineEventListener != nullptr)
        engineEventListener->engineEventsForBlock (engineMidi, numSamples);
    engineMidi.clear();
    sendGeneratedMidi (midi, numSamples);
}

void InstrumentCore::sendSustainPedal (EngineMidiSink& sink, const ParameterSnapshot& params)
{
    // The pedal follows "sustain"; a newly installed engine hears its state in its first block.
    const bool sustain = params.isOn (Param::sustain);
    if (engine != nullptr && sustain != lastSustain)
    {
        if (sink.addMessage (0xb0, 64, sustain ? 127 : 0, 0))
            lastSustain = sustain;
    }
}

void InstrumentCore::drainStripQueue (BlockPlan& plan)
{
    // Presses from the window land at the block's start, oldest first.
    const int pending = stripFifo.getNumReady();
    const auto scope = stripFifo.read (pending);
    const auto handle = [&] (int start, int count)
    {
        for (int i = start; i < start + count; ++i)
        {
            const auto& e = stripEvents[(size_t) i];
            triggerStrip (plan.context, e.strip, e.variant, e.pressed, 0, plan.hostPlaying);
        }
    };
    handle (scope.startIndex1, scope.blockSize1);
    handle (scope.startIndex2, scope.blockSize2);
}

void InstrumentCore::runClockUntil (BlockPlan& plan, int spanEnd)
{
    const bool playing = plan.selection.patternActive && performer.getHeldStrip() >= 0;
    const StylePattern* pattern = playing ? plan.selection.pattern : nullptr;
    clock.runSpan (plan.clockBlock, plan.clockReached, spanEnd, pattern, [&] (int stepIndex, int offset)
    {
        performer.performStep (plan.context.midi, *pattern, stepIndex, plan.context.humanize, offset);
        status.setCurrentStep (stepIndex);
    });
    plan.clockReached = spanEnd;
}

void InstrumentCore::routeHostMidi (const juce::MidiBuffer& midiIn, BlockPlan& plan)
{
    // The clock runs in spans between strip keys, so that steps due before a key sound
    // first and a press restarts the own clock at its own sample.
    const bool notesMode = plan.params.isOn (Param::notes);
    const int lastSample = std::max (plan.numSamples - 1, 0);

    forEachHostEvent (midiIn, [&] (const uint8_t* data, int size, int samplePosition)
    {
        // Chord colours: in chord mode the strip zone's black keys colour the chord. A release
        // goes where its press went, so a key pressed as a piano key ends its piano note.
        if (isNoteOnOrOff (data, size) && ColourKeys::isColourKey (data[1]))
        {
            const bool pressed = (data[0] & 0xf0) == 0x90 && data[2] > 0;
            if (pressed ? ! notesMode : colourKeys.isDown (data[1]))
            {
                const int position = std::clamp (samplePosition, 0, lastSample);
                runClockUntil (plan, std::max (position, plan.clockReached));
                handleColourKey (plan, data[1], pressed, position);
                return;
            }
        }

        if (! notesMode && isNoteOnOrOff (data, size))
        {
            if (const int strip = stripForMidiNote (data[1]); strip >= 0)
            {
                const int position = std::clamp (samplePosition, 0, lastSample);
                const bool pressed = (data[0] & 0xf0) == 0x90 && data[2] > 0;
                runClockUntil (plan, std::max (position, plan.clockReached));
                triggerStrip (plan.context, strip, 0, pressed, position, plan.hostPlaying);
                return;
            }
        }
        plan.sink.addFromHost (data, size, samplePosition);
    });
    runClockUntil (plan, plan.numSamples);
}

void InstrumentCore::renderEngine (juce::AudioBuffer<float>& buffer, const BlockPlan& plan)
{
    if (engine == nullptr)
        return;

    const int numSamples = plan.numSamples;
    engine->prepareBlock ({ plan.params.get (Param::volume), plan.params.get (Param::reverb), plan.params.get (Param::tone) });

    // A host may hand over fewer than two channels (or none): the engine still plays the
    // block into spare stereo storage, so its voices move on in time, and the left channel
    // is what such a host gets.
    const bool stereo = buffer.getNumChannels() >= 2;
    auto* left = stereo ? buffer.getWritePointer (0) : spareOutput.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : spareOutput.getWritePointer (1);

    // Renders [from, to) in pieces no longer than the engine's buffers, so a host that
    // sends a longer block than it announced still gets every sample without the audio
    // thread allocating.
    const auto renderSpan = [&] (int from, int to)
    {
        while (from < to)
        {
            const int count = std::min (to - from, engineCapacity);
            if (stereo)
            {
                engine->render (left + from, right + from, count);
            }
            else
            {
                spareOutput.clear (0, count);
                engine->render (left, right, count);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.copyFrom (ch, from, left, count);
            }
            from += count;
        }
    };

    // Every event reaches the engine, in order, whatever the block's length: a host's
    // parameter-only call brings zero samples and still carries note-offs and pedals.
    int reached = 0;
    for (const auto metadata : engineMidi)
    {
        const int q = std::clamp (metadata.samplePosition, 0, numSamples);
        if (q > reached)
        {
            renderSpan (reached, q);
            reached = q;
        }
        engine->handleEvent (metadata.data, metadata.numBytes);
    }
    renderSpan (reached, numSamples);

    // Nothing that is not a finite number may reach the host.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        float sum = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            sum += samples[i] * 0.0f;
        if (! std::isfinite (sum))
        {
            buffer.clear();
            return;
        }
    }
}

void InstrumentCore::updateMeter (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The louder channel's peak, falling by 0.9 a block when quieter.
    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < std::min (buffer.getNumChannels(), 2); ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, numSamples));
    status.setOutputLevel (std::max ({ status.outputLevel() * 0.9f, peak, 0.0f }));
}

void InstrumentCore::captureBlock (const BlockPlan& plan)
{
    // Everything the engine played, notes, pedal and controllers alike; without an engine
    // nothing sounded, so there is nothing to keep.
    auto* queue = captureQueue.load (std::memory_order_acquire);
    if (engine == nullptr || queue == nullptr)
        return;

    for (const auto metadata : engineMidi)
    {
        if (metadata.numBytes > 3 || metadata.numBytes < 1 || metadata.data[0] < 0x80 || metadata.data[0] >= 0xf0)
            continue;
        const double offset = std::clamp (metadata.samplePosition, 0, plan.numSamples) / sampleRate;
        auto event = plan.timing;
        event.seconds += offset;
        event.hostPpq += offset * event.hostBpm / 60.0;  // stays not-a-number without a host
        event.size = (uint8_t) metadata.numBytes;
        std::copy_n (metadata.data, metadata.numBytes, event.bytes.begin());
        queue->push (event);
    }
}

void InstrumentCore::sendGeneratedMidi (juce::MidiBuffer& midiOut, int numSamples)
{
    // The host's buffer comes back holding the instrument's own part only: the player's
    // notes are not echoed, the host has them already. Hosts reserve this buffer, as the
    // framework's wrappers do, so a block's few messages never make it grow.
    midiOut.clear();
    const int last = std::max (numSamples - 1, 0);
    for (const auto metadata : generatedMidi)
        midiOut.addEvent (metadata.data, metadata.numBytes, std::clamp (metadata.samplePosition, 0, last));
    generatedMidi.clear();
}

} // namespace tessarel
