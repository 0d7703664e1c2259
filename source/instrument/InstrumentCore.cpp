#include "instrument/InstrumentCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    enginePedal = -1;  // a new engine has heard no pedal yet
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

int64_t InstrumentCore::lostCaptureEvents() const noexcept
{
    const auto* queue = captureQueue.load (std::memory_order_acquire);
    return queue != nullptr ? queue->lostEvents() : 0;
}

void InstrumentCore::waitForCaptureRoomOffline (int milliseconds) noexcept
{
    if (auto* queue = captureQueue.load (std::memory_order_acquire))
        queue->waitForRoomOffline (milliseconds);
}

void InstrumentCore::triggerStrip (const StripContext& context, int strip, int variant, bool pressed, int samplePos,
                                   bool hostPlaying)
{
    const auto outcome = performer.triggerStrip (context, strip, variant, pressed, samplePos);
    if (pressed && variant < 2)
        samplesSinceStripPress = 0;
    if (outcome.restartClock)
        clock.restart (hostPlaying);
    if (outcome.heldReleased)
        status.setCurrentStep (-1);
    status.setActiveStrip (performer.getActiveStrip());
    status.setActiveColour ((int) performer.getHeldColour());  // chord colours
}

// The held chord changes colour under the hand when the effective colour moves.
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
InstrumentCore::BlockPlan InstrumentCore::planBlock (EngineMidiSink& sink, const ParameterSnapshot& params,
                                                     const HostTransport& transport, int numSamples)
{
    const bool following = transport.isFollowable();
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
    return plan;
}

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
    performer.beginBlock (sink);
    bypassed = false;

    const bool following = transport.isFollowable();
    status.setTempo (transport.bpm, following);

    if (panicRequested.load (std::memory_order_relaxed) && panicRequested.exchange (false, std::memory_order_acq_rel))
        silenceEverything (sink, 0);

    // When the host stops, whatever the accompaniment holds is let go, so no note hangs on
    // the MIDI output (or in the piano) while the song stands still.
    if (wasFollowingHost && ! transport.playing)
        performer.releaseAllPerformerNotes (sink, 0);
    wasFollowingHost = following;

    sendSustainPedal (sink, params);

    auto plan = planBlock (sink, params, transport, numSamples);

    // Strips play a held colour key's colour, else the latched one; the notes view's cells
    // always offer the latched one.
    const auto latchedColour = chordColourFromIndex (params.asInt (Param::colour));
    plan.context.colour = params.isOn (Param::notes) ? latchedColour : colourKeys.effective (latchedColour);

    drainStripQueue (plan);
    routeHostMidi (midi, plan);

    renderEngine (buffer, plan);
    updateMeter (buffer, numSamples);
    captureBlock (plan);
    playedSeconds += numSamples / sampleRate;
    samplesSinceStripPress = (int) std::min<int64_t> ((int64_t) samplesSinceStripPress + numSamples, 1 << 30);

    if (engineEventListener != nullptr)
        engineEventListener->engineEventsForBlock (engineMidi, numSamples);
    engineMidi.clear();
    sendGeneratedMidi (midi, numSamples);
}

void InstrumentCore::processBypassedBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                           const ParameterSnapshot& params, const HostTransport& transport)
{
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    engineMidi.clear();
    generatedMidi.clear();
    EngineMidiSink sink (engineMidi, generatedMidi);

    // What the window pressed while nobody could hear it is forgotten, and so are the
    // colour keys: their releases are not seen either.
    stripFifo.finishedRead (stripFifo.getNumReady());
    colourKeys = {};

    if (! bypassed || panicRequested.exchange (false, std::memory_order_acq_rel))
    {
        bypassed = true;
        performer.beginBlock (sink);
        silenceEverything (sink, 0);
        wasFollowingHost = false;

        // The engine hears the silence now (nothing renders), so that no voice rings on
        // when the bypass ends; the take hears the notes end.
        if (engine != nullptr)
            for (const auto metadata : engineMidi)
                engine->handleEvent (metadata.data, metadata.numBytes);
        captureBlock (planBlock (sink, params, transport, numSamples));
    }

    updateMeter (buffer, numSamples);
    playedSeconds += numSamples / sampleRate;
    if (engineEventListener != nullptr)
        engineEventListener->engineEventsForBlock (engineMidi, numSamples);
    engineMidi.clear();
    sendGeneratedMidi (midi, numSamples);
}

void InstrumentCore::silenceEverything (EngineMidiSink& sink, int samplePos, uint8_t controller)
{
    if (performer.releaseEverything (sink, samplePos))
        status.setCurrentStep (-1);
    status.setActiveStrip (-1);

    // All sound off (or the host's all notes off): the engine lets every voice go and lifts
    // its pedal; the keyboard's pedal counts as lifted too until it says otherwise. The
    // toggle's pedal comes back with the next sendEnginePedal, for the notes that follow.
    if (engine != nullptr && sink.addForEngine (0xb0, controller, 0, samplePos))
        enginePedal = 0;
    keyboardPedal = 0;
}

void InstrumentCore::sendSustainPedal (EngineMidiSink& sink, const ParameterSnapshot& params)
{
    // The MIDI output hears the toggle itself; the engine hears the toggle joined with the
    // keyboard's pedal. A newly installed engine hears its pedal in its first block.
    if (engine == nullptr)
        return;
    const bool sustain = params.isOn (Param::sustain);
    if (sustain != lastSustain)
    {
        sink.addForOutput (0xb0, 64, sustain ? 127 : 0, 0);
        lastSustain = sustain;
    }
    sendEnginePedal (sink, 0);
}

void InstrumentCore::sendEnginePedal (EngineMidiSink& sink, int samplePos)
{
    const int depth = std::max (lastSustain ? 127 : 0, keyboardPedal);
    if (engine != nullptr && depth != enginePedal && sink.addForEngine (0xb0, 64, (uint8_t) depth, samplePos))
        enginePedal = depth;
}

bool InstrumentCore::mustWaitForRelease (const StripEvent& e, const BlockPlan& plan,
                                        const std::array<bool, numStrips>& pressedThisBlock) const
{
    // A click shorter than a block still plays: its release waits for the next block, and
    // with a pattern until the pattern has played a step (for half a second at most).
    if (e.pressed || e.variant >= 2 || e.strip != performer.getHeldStrip())
        return false;
    if (pressedThisBlock[(size_t) e.strip])
        return true;
    return plan.selection.patternActive && ! performer.hasPlayedSinceHeld()
           && samplesSinceStripPress < (int) (longestReleaseWait * sampleRate);
}

void InstrumentCore::drainStripQueue (BlockPlan& plan)
{
    // Presses from the window land at the block's start, oldest first; what the window
    // pushes meanwhile waits for the next block.
    std::array<bool, numStrips> pressedThisBlock {};
    for (int pending = stripFifo.getNumReady(); pending > 0; --pending)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        stripFifo.prepareToRead (1, start1, size1, start2, size2);
        const auto e = stripEvents[(size_t) (size1 > 0 ? start1 : start2)];
        if (mustWaitForRelease (e, plan, pressedThisBlock))
            break;
        stripFifo.finishedRead (1);
        if (e.pressed)
            pressedThisBlock[(size_t) e.strip] = true;
        triggerStrip (plan.context, e.strip, e.variant, e.pressed, 0, plan.hostPlaying);
    }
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
    // The clock runs in spans between strip keys and panics, so that steps due before them
    // sound first and a press restarts the own clock at its own sample.
    const bool notesMode = plan.params.isOn (Param::notes);
    const int lastSample = std::max (plan.numSamples - 1, 0);

    forEachHostEvent (midiIn, [&] (const uint8_t* data, int size, int samplePosition)
    {
        const int position = std::clamp (samplePosition, 0, lastSample);
        const int kind = size >= 3 ? (data[0] & 0xf0) : 0;

        if (isNoteOnOrOff (data, size))
        {
            // In chord mode the strip zone's white keys are strips and its black keys colour
            // the chord; a release goes where its press went.
            const bool pressed = kind == 0x90 && data[2] > 0;
            const auto route = keys.route (data[0] & 15, data[1], pressed, notesMode);
            if (route != KeyRouter::Route::piano)
            {
                runClockUntil (plan, std::max (position, plan.clockReached));
                if (route == KeyRouter::Route::strip)
                    triggerStrip (plan.context, stripForMidiNote (data[1]), 0, pressed, position, plan.hostPlaying);
                else
                    handleColourKey (plan, data[1], pressed, position);
                return;
            }
        }
        else if (kind == 0xb0 && data[1] == 64)
        {
            // The keyboard's pedal, joined with the toggle's.
            keyboardPedal = data[2] & 0x7f;
            sendEnginePedal (plan.sink, position);
            return;
        }
        else if (kind == 0xb0 && (data[1] == 120 || data[1] == 123))
        {
            // All sound off, all notes off: a panic, on any channel.
            runClockUntil (plan, std::max (position, plan.clockReached));
            silenceEverything (plan.sink, position, data[1]);
            sendEnginePedal (plan.sink, position);
            return;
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
