#include "instrument/InstrumentCore.h"

#include "common/ChannelMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessarel
{

InstrumentCore::InstrumentCore()
{
    engineMidi.ensureSize ((size_t) engineMidiBytes);
    generatedMidi.ensureSize ((size_t) engineMidiBytes);
}

InstrumentCore::~InstrumentCore() = default;

void InstrumentCore::prepare (double newSampleRate, int maximumBlockSize)
{
    capture.prepare();

    driver.prepare (newSampleRate, maximumBlockSize);
    // Clicks the window queued while no audio ran would otherwise all play when it starts.
    stripQueue.clear();
}

void InstrumentCore::installEngine (std::unique_ptr<SoundEngine>& newEngine, std::shared_ptr<orevan::Library> newLibrary)
{
    driver.install (newEngine, std::move (newLibrary));
    pedals.engineReplaced();
    status.setEngineReady (true);
}

//==============================================================================
bool InstrumentCore::pushStripEvent (int strip, int variant, bool pressed)
{
    // Only what the window can produce gets in: the strip number ends up in the editor's
    // hands again as the active strip, and it indexes the strips it draws.
    if (strip < 0 || strip >= numStrips || variant < 0 || variant > 7)
        return false;

    return stripQueue.push ({ strip, variant, pressed });
}

bool InstrumentCore::pushPianoKey (int note, bool pressed)
{
    if (note < 0 || note > 127)
        return false;
    return stripQueue.push ({ 0, 0, pressed, note });
}

void InstrumentCore::triggerStrip (BlockPlan& plan, int strip, int variant, bool pressed, int samplePos)
{
    auto bandNow = bandBlock (plan);
    band.prepareContext (bandNow);
    const auto outcome = performer.triggerStrip (plan.context, strip, variant, pressed, samplePos);
    if (pressed && variant < 2)
    {
        samplesSinceStripPress = 0;
        ChordText name;
        appendColouredChordName (name, plan.context.key, strip, performer.getHeldColour());
        markChord (samplePos, name);
    }
    afterHold (outcome, plan.hostPlaying);
}

void InstrumentCore::markChord (int samplePos, const ChordText& name) noexcept
{
    if (chordMarkerCount < (int) chordMarkers.size())
        chordMarkers[(size_t) chordMarkerCount++] = { samplePos, name };
}

void InstrumentCore::afterHold (const Performer::StripOutcome& outcome, bool hostPlaying)
{
    if (outcome.restartClock)
    {
        clock.restart (hostPlaying);
        band.clockRestarted();
    }
    if (outcome.heldReleased)
        status.setCurrentStep (-1);
    status.setActiveStrip (performer.getActiveStrip());
    status.setActiveColour ((int) performer.getHeldColour());  // chord colours
    status.setFingeredChord (performer.getFingeredChord().pack());
}

void InstrumentCore::settleChordZone (BlockPlan& plan, int samplePos)
{
    if (! chordZone.isDueBy (samplePos))
        return;
    // The steps due before the chord play over the chord before it.
    const int at = std::max (chordZone.dueAt(), plan.clockReached);
    runClockUntil (plan, at);
    const auto chord = chordZone.settle();
    auto bandNow = bandBlock (plan);
    band.prepareContext (bandNow);
    // Keys that read as no chord leave the band on the chord it plays.
    if (! chordZone.anyDown())
    {
        afterHold (performer.releaseFingeredChord (plan.context, at), plan.hostPlaying);
    }
    else if (chord.isChord() && chord != performer.getFingeredChord())
    {
        afterHold (performer.holdFingeredChord (plan.context, chord, stripOfFingeredChord (chord, plan.context.key), at),
                   plan.hostPlaying);
        ChordText name;
        appendFingeredName (name, chord, plan.context.key);
        markChord (at, name);
    }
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
    auto bandNow = bandBlock (plan);
    band.prepareContext (bandNow);
    const auto before = performer.getHeldColour();
    performer.recolourHeldChord (plan.context, samplePos);
    status.setActiveColour ((int) performer.getHeldColour());
    const int held = performer.getHeldStrip();
    if (held >= 0 && held < numStrips && performer.getHeldColour() != before)
    {
        ChordText name;
        appendColouredChordName (name, plan.context.key, held, performer.getHeldColour());
        markChord (samplePos, name);
    }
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
        StepClock::makeBlock (clock.ownPpq, transport.bpm, getSampleRate(), numSamples, following, transport.ppq),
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
    else if (selection.pattern != nullptr)
    {
        // On the own clock the bars are the pattern's: the take is written in its meter.
        plan.timing.timeSigNumerator = (int8_t) selection.pattern->meter.beats;
        plan.timing.timeSigDenominator = (int8_t) selection.pattern->meter.unit;
    }
    return plan;
}

// One block: the pedal, the window's strip presses, the host's MIDI with the pattern steps
// between its strip keys; then the engine renders between the events, the meter and the
// take follow what it played, and the instrument's own part goes back out to the host.
void InstrumentCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                   const ParameterSnapshot& params, const HostTransport& hostTransport)
{
    const auto transport = withOwnTempo (hostTransport, params.get (Param::tempo));
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    engineMidi.clear();
    generatedMidi.clear();
    EngineMidiSink sink (engineMidi, generatedMidi);
    performer.beginBlock (sink);
    bypassed = false;
    chordMarkerCount = 0;

    const bool following = transport.isFollowable();
    status.setTempo (transport.bpm, following);

    if (panicRequested.load (std::memory_order_relaxed) && panicRequested.exchange (false, std::memory_order_acq_rel))
        silenceEverything (sink, 0);

    // When the host stops, whatever the accompaniment holds is let go, so no note hangs on
    // the MIDI output (or in the piano) while the song stands still; the band stops with it,
    // and forgets the chord it held by memory.
    if (wasFollowingHost && ! transport.playing)
    {
        performer.releaseAllPerformerNotes (sink, 0);
        band.clear();
        if (performer.forgetMemory (sink, 0))
            status.setCurrentStep (-1);
        status.setActiveStrip (performer.getActiveStrip());
    }
    wasFollowingHost = following;

    pedals.sendToggle (sink, params.isOn (Param::sustain), driver.hasEngine());

    auto plan = planBlock (sink, params, transport, numSamples);

    // Strips play a held colour key's colour, else the latched one; the notes view's cells
    // always offer the latched one.
    const auto latchedColour = chordColourFromIndex (params.asInt (Param::colour));
    plan.context.colour = params.isOn (Param::notes) ? latchedColour : colourKeys.effective (latchedColour);

    auto bandNow = bandBlock (plan);
    band.beginBlock (bandNow, params);
    drainStripQueue (plan);
    routeHostMidi (midi, plan);

    driver.render (buffer, engineMidi, engineControlsFrom (params), numSamples);
    status.meter (buffer, numSamples);
    captureBlock (plan);
    chordZone.endBlock (numSamples);
    playedSeconds += numSamples / getSampleRate();
    samplesSinceStripPress = (int) std::min<int64_t> ((int64_t) samplesSinceStripPress + numSamples, 1 << 30);

    if (engineEventListener != nullptr)
        engineEventListener->engineEventsForBlock (engineMidi, numSamples);
    engineMidi.clear();
    sendGeneratedMidi (generatedMidi, midi, numSamples);
}

void InstrumentCore::processBypassedBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                           const ParameterSnapshot& params, const HostTransport& hostTransport)
{
    const auto transport = withOwnTempo (hostTransport, params.get (Param::tempo));
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    engineMidi.clear();
    generatedMidi.clear();
    EngineMidiSink sink (engineMidi, generatedMidi);

    // What the window pressed while nobody could hear it is forgotten, and so are the
    // colour keys: their releases are not seen either.
    stripQueue.clear();
    colourKeys = {};
    chordZone.clear();
    chordMarkerCount = 0;

    if (! bypassed || panicRequested.exchange (false, std::memory_order_acq_rel))
    {
        bypassed = true;
        performer.beginBlock (sink);
        silenceEverything (sink, 0);
        wasFollowingHost = false;

        // The engine hears the silence now (nothing renders) and falls silent at once,
        // reverb tail included, so that nothing from before the bypass plays out when it
        // ends; the take hears the notes end.
        driver.hear (engineMidi);
        driver.silenceNow();
        captureBlock (planBlock (sink, params, transport, numSamples));
    }

    status.meter (buffer, numSamples);
    playedSeconds += numSamples / getSampleRate();
    if (engineEventListener != nullptr)
        engineEventListener->engineEventsForBlock (engineMidi, numSamples);
    engineMidi.clear();
    sendGeneratedMidi (generatedMidi, midi, numSamples);
}

void InstrumentCore::silenceEverything (EngineMidiSink& sink, int samplePos, uint8_t controller)
{
    // What the keyboard and the window still hold goes too: the colour keys (their releases
    // may never come) and the clicks waiting in the queue.
    colourKeys = {};
    chordZone.clear();
    stripQueue.clear();
    band.clear();
    if (performer.releaseEverything (sink, samplePos))
        status.setCurrentStep (-1);
    status.setActiveStrip (-1);
    status.setFingeredChord (-1);

    // All sound off (or the host's all notes off): the engine lets every voice go and lifts
    // its pedal.
    pedals.silenced (driver.hasEngine() && sink.addForEngine (0xb0, controller, 0, samplePos));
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
           && samplesSinceStripPress < (int) (longestReleaseWait * getSampleRate());
}

void InstrumentCore::drainStripQueue (BlockPlan& plan)
{
    // Presses from the window land at the block's start, oldest first; what the window
    // pushes meanwhile waits for the next block.
    std::array<bool, numStrips> pressedThisBlock {};
    stripQueue.drain ([&] (const StripEvent& e)
    {
        if (e.note >= 0)
        {
            // A piano key plays the piano as a key of the MIDI keyboard outside the strip zone.
            const uint8_t key[3] { (uint8_t) (e.pressed ? 0x90 : 0x80), (uint8_t) e.note, e.pressed ? windowKeyVelocity : (uint8_t) 0 };
            plan.sink.addFromHost (key, 3, 0);
            return true;
        }
        if (mustWaitForRelease (e, plan, pressedThisBlock))
            return false;
        if (e.pressed)
            pressedThisBlock[(size_t) e.strip] = true;
        triggerStrip (plan, e.strip, e.variant, e.pressed, 0);
        return true;
    });
}

void InstrumentCore::runClockUntil (BlockPlan& plan, int spanEnd)
{
    auto bandNow = bandBlock (plan);
    band.runClockUntil (bandNow, spanEnd);
}

void InstrumentCore::playKey (BlockPlan& plan, KeyRole route, const ChannelMessage& key, bool pressed, int position,
                              int samplePosition)
{
    if (route == KeyRole::piano)
    {
        // Only a release comes here: a piano key pressed again goes to the engine as it came.
        const uint8_t off[3] { (uint8_t) (0x80 | key.channel), key.data1, 0 };
        plan.sink.addFromHost (off, 3, samplePosition);
        return;
    }
    if (route == KeyRole::chordZone)
    {
        // The zone's keys sound nothing themselves: the chord they make is read a moment later.
        if (pressed)
            chordZone.press (key.data1, position, getSampleRate());
        else
            chordZone.release (key.data1, position, getSampleRate());
        return;
    }
    runClockUntil (plan, std::max (position, plan.clockReached));
    if (route == KeyRole::strip)
        triggerStrip (plan, stripForMidiNote (key.data1), 0, pressed, position);
    else
        handleColourKey (plan, key.data1, pressed, position);
}

void InstrumentCore::routeHostMidi (const juce::MidiBuffer& midiIn, BlockPlan& plan)
{
    // The clock runs in spans between strip keys and panics, so that steps due before them
    // sound first and a press restarts the own clock at its own sample.
    const KeyboardMode mode { plan.params.isOn (Param::notes),
                              plan.params.asInt (Param::chordInput) == (int) ChordInput::fingered,
                              std::clamp (plan.params.asInt (Param::split), lowestSplit, highestSplit) };
    const int lastSample = std::max (plan.numSamples - 1, 0);

    forEachHostEvent (midiIn, [&] (const uint8_t* data, int size, int samplePosition)
    {
        const int position = std::clamp (samplePosition, 0, lastSample);
        const auto message = classifyMessage (data, size);
        settleChordZone (plan, position);

        if (message.isNote())
        {
            // In chord mode the strip zone's white keys are strips and its black keys colour
            // the chord; a release goes where its press went.
            const bool pressed = message.kind == MessageKind::noteOn;
            const auto routing = keys.route (message.channel, message.data1, pressed, mode);
            if (routing.releaseFirst)
                playKey (plan, routing.releaseFrom, message, false, position, samplePosition);
            if (routing.to != KeyRole::piano)
            {
                playKey (plan, routing.to, message, pressed, position, samplePosition);
                return;
            }
        }
        else if (message.kind == MessageKind::sustain)
        {
            // The keyboard's pedal, joined with the toggle's.
            pedals.keyboardPedalMoved (plan.sink, message.data2, message.channel, position, driver.hasEngine());
            return;
        }
        else if (message.kind == MessageKind::resetControllers)
        {
            pedals.resetControllers (plan.sink, message.channel, samplePosition, position, driver.hasEngine());
            return;
        }
        else if (const auto button = KeyboardMap::sectionButtonOf (message); button.isSection)
        {
            // A section button: the band hears it where it falls in the block.
            if (button.asks)
            {
                runClockUntil (plan, std::max (position, plan.clockReached));
                auto bandNow = bandBlock (plan);
                band.ask (bandNow, button.section, plan.clockReached);
            }
            return;
        }
        else if (message.isPanic())
        {
            // All sound off, all notes off: a panic, on any channel. The colour keys are let
            // go with everything else, so the strips play the latched colour again.
            runClockUntil (plan, std::max (position, plan.clockReached));
            silenceEverything (plan.sink, position, message.data1);
            plan.context.colour = chordColourFromIndex (plan.params.asInt (Param::colour));
            pedals.sendEnginePedal (plan.sink, position, driver.hasEngine());
            return;
        }
        plan.sink.addFromHost (data, size, samplePosition);
    });
    if (plan.numSamples > 0)
        settleChordZone (plan, plan.numSamples - 1);
    runClockUntil (plan, plan.numSamples);
}


void InstrumentCore::captureBlock (const BlockPlan& plan)
{
    // Everything the engine played, notes, pedal and controllers alike; without an engine
    // nothing sounded, so there is nothing to keep.
    if (! driver.hasEngine())
        return;
    // Each section's and chord's start as a marker, in time order among the block's
    // messages: before the notes that begin it.
    int from = 0, section = 0, chord = 0;
    const auto mark = [&] (int at, const char* text)
    {
        capture.pushBlock (engineMidi, plan.timing, plan.numSamples, getSampleRate(), from, at);
        capture.pushMarker (text, plan.timing, at, plan.numSamples, getSampleRate());
        from = at;
    };
    while (section < band.sectionStartCount() || chord < chordMarkerCount)
    {
        const bool sectionFirst = chord >= chordMarkerCount
                                  || (section < band.sectionStartCount()
                                      && band.sectionStart (section).samplePos <= chordMarkers[(size_t) chord].samplePos);
        if (sectionFirst)
        {
            const auto& start = band.sectionStart (section++);
            mark (start.samplePos, sectionName (start.section));
        }
        else
        {
            const auto& marker = chordMarkers[(size_t) chord++];
            mark (marker.samplePos, marker.name.c_str());
        }
    }
    capture.pushBlock (engineMidi, plan.timing, plan.numSamples, getSampleRate(), from);
}

} // namespace tessarel
