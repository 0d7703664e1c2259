#include "processor/TessarelProcessor.h"

#include "common/Exact.h"
#include "editor/TessarelEditor.h"
#include "processor/EngineEvents.h"
#include "processor/StateFormat.h"
#include "sound/PianoLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessarel
{
namespace
{
    constexpr int minimumEngineCapacity = 8192;

    struct HostTransport
    {
        double bpm = 120.0;
        bool playing = false;    // the play head says the transport runs
        bool hasPpq = false;     // …and where it is, in quarter notes
        double ppq = 0.0;
        double barStart = std::numeric_limits<double>::quiet_NaN();
        int timeSigNumerator = 4, timeSigDenominator = 4;
    };

    // Host values past these are garbage, and the step clock could not honour them: above
    // 1000 bpm the steps of a block crowd out its event list, and far enough out in the
    // song a step's length vanishes below the precision of the position, so the clock
    // could never step past it. (1e8 quarter notes are over 200 days at 300 bpm.)
    constexpr double fastestHostTempo = 1000.0;
    constexpr double farthestHostPosition = 1.0e8;

    HostTransport readTransport (juce::AudioPlayHead* playHead)
    {
        HostTransport transport;
        if (playHead == nullptr)
            return transport;

        if (const auto position = playHead->getPosition())
        {
            // A tempo of zero, below zero or not a number would stop or reverse the clock:
            // such a host tempo is ignored like a missing one.
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                transport.bpm = std::min (*bpm, fastestHostTempo);

            transport.playing = position->getIsPlaying();
            if (const auto ppq = position->getPpqPosition(); ppq && std::abs (*ppq) < farthestHostPosition)
            {
                transport.hasPpq = true;
                transport.ppq = *ppq;
            }
            if (const auto bar = position->getPpqPositionOfLastBarStart(); bar && std::abs (*bar) < farthestHostPosition)
                transport.barStart = *bar;
            if (const auto signature = position->getTimeSignature();
                signature && signature->numerator >= 1 && signature->numerator <= 64 && signature->denominator >= 1
                && signature->denominator <= 64)
            {
                transport.timeSigNumerator = signature->numerator;
                transport.timeSigDenominator = signature->denominator;
            }
        }
        return transport;
    }
} // namespace

//==============================================================================
TessarelProcessor::TessarelProcessor() : TessarelProcessor (Options {}) {}

TessarelProcessor::TessarelProcessor (Options opts)
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "TQ", createParameterLayout()),
      options (std::move (opts)),
      params (apvts),
      library (std::make_shared<orevan::Library> (juce::File())),
      keepLoading (std::make_shared<std::atomic<bool>> (true))
{
    engineMidi.ensureSize ((size_t) engineMidiBytes);
    generatedMidi.ensureSize ((size_t) engineMidiBytes);
    spareOutput.setSize (2, engineCapacity);
    takeCollector.startTimer (100);
}

TessarelProcessor::~TessarelProcessor()
{
    takeCollector.stopTimer();
    // A completion step still queued on the message thread sees this and installs nothing.
    keepLoading->store (false);
    if (loaderThread.joinable())
        loaderThread.join();
}

juce::File TessarelProcessor::getSampleRoot() const
{
    if (options.sampleRoot != juce::File())
        return options.sampleRoot;
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quorrin")
        .getChildFile ("Orevan Tessarel");
}

bool TessarelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* TessarelProcessor::createEditor()
{
    return new TessarelEditor (*this);
}

//==============================================================================
void TessarelProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    if (options.loadSamples && ! loaderThread.joinable())
        loaderThread = std::thread ([this] { runLoader(); });

    if (captureStorage == nullptr)
    {
        captureStorage = std::make_unique<CaptureQueue>();
        captureQueue.store (captureStorage.get(), std::memory_order_release);
    }

    // Under the callback lock, so that the loader's completion step, which may run on the
    // message thread while a host prepares on another, builds its engine for these values.
    const juce::ScopedLock lock (getCallbackLock());
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    engineCapacity = std::max ({ engineCapacity, maximumExpectedSamplesPerBlock, minimumEngineCapacity });
    spareOutput.setSize (2, engineCapacity, false, false, true);
    if (engine != nullptr)
    {
        engine->setSampleRate (sampleRate);
        engine->ensureCapacity (engineCapacity);
    }
}

void TessarelProcessor::runLoader()
{
    const auto root = getSampleRoot();
    auto loaded = loadPianoLibrary (root);

    // Hand the library to the message thread; the thread never looks at keepLoading itself.
    juce::MessageManager::callAsync ([this, loaded, keep = keepLoading]
    {
        if (keep->load())
            installLibrary (loaded);
    });
}

void TessarelProcessor::installLibrary (std::shared_ptr<orevan::Library> newLibrary)
{
    auto newEngine = std::make_unique<SoundEngine> (newLibrary, InstrumentPreset::grand());

    // The engine is sized outside the lock (its buffers and reverb allocate) for the rate
    // and capacity of the moment, and installed only if a host has not prepared for other
    // ones in the meantime; otherwise it is sized again.
    for (;;)
    {
        double rate = 0.0;
        int capacity = 0;
        {
            const juce::ScopedLock lock (getCallbackLock());
            rate = sampleRate;
            capacity = engineCapacity;
        }
        newEngine->setSampleRate (rate);
        newEngine->ensureCapacity (capacity);

        const juce::ScopedLock lock (getCallbackLock());
        if (exactlyEqual (rate, sampleRate) && capacity == engineCapacity)
        {
            library = std::move (newLibrary);
            std::swap (engine, newEngine);
            status.setEngineReady (true);
            break;
        }
    }
    // The engine that was replaced goes here, outside the callback lock.
}

bool TessarelProcessor::waitUntilReady (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! status.read().engineReady)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            mm->runDispatchLoopUntil (5);
        else
            juce::Thread::sleep (5);
    }
    return true;
}

//==============================================================================
bool TessarelProcessor::pushStripEvent (int strip, int variant, bool pressed)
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

Key TessarelProcessor::currentKey() const
{
    return { params.asInt (Param::key), params.isOn (Param::minor) };
}

ChordTones TessarelProcessor::stripChordTones (int strip) const
{
    return tessarel::stripChordTones (currentKey(), strip);
}

juce::StringArray TessarelProcessor::stripNumerals() const
{
    juce::StringArray result;
    for (const auto& numeral : tessarel::stripNumerals (currentKey().minor))
        result.add (juce::String::fromUTF8 (numeral.c_str()));
    return result;
}

juce::StringArray TessarelProcessor::stripChordNames() const
{
    juce::StringArray result;
    for (const auto& name : tessarel::stripChordNames (currentKey()))
        result.add (juce::String::fromUTF8 (name.c_str()));
    return result;
}

ToneCells TessarelProcessor::stripToneCells (int strip) const
{
    return tessarel::stripToneCells (currentKey(), strip);
}

VoicedChord TessarelProcessor::voiceChord (int strip)
{
    return performer.voiceChord (stripChordTones (strip), params.asInt (Param::voicing));
}

void TessarelProcessor::triggerStrip (const StripContext& context, int strip, int variant, bool pressed,
                                      int samplePos, bool hostPlaying)
{
    const auto outcome = performer.triggerStrip (context, strip, variant, pressed, samplePos);
    if (outcome.restartClock)
        clock.restart (hostPlaying);
    if (outcome.heldReleased)
        status.setCurrentStep (-1);
    status.setActiveStrip (performer.getActiveStrip());
}

//==============================================================================
// One block: the pedal, the window's strip presses, the host's MIDI with the pattern steps
// between its strip keys; then the engine renders between the events, the meter and the
// take follow what it played, and the instrument's own part goes back out to the host.
void TessarelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiIn)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    engineMidi.clear();
    generatedMidi.clear();
    EngineMidiSink sink (engineMidi, generatedMidi);

    const auto transport = readTransport (getPlayHead());
    const bool following = transport.playing && transport.hasPpq;
    status.setTempo (transport.bpm, following);

    // When the host stops, whatever the accompaniment holds is let go, so no note hangs on
    // the MIDI output (or in the piano) while the song stands still.
    if (wasFollowingHost && ! transport.playing)
        performer.releaseAllPerformerNotes (sink, 0);
    wasFollowingHost = following;

    sendSustainPedal (sink);

    const auto selection = selectPattern (params.get (Param::style), params.get (Param::pattern));
    BlockPlan plan {
        sink,
        { sink, selection.patternActive, currentKey(), params.asInt (Param::voicing), params.get (Param::humanize) },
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

    drainStripQueue (plan);
    routeHostMidi (midiIn, plan);

    renderEngine (buffer, numSamples);
    updateMeter (buffer, numSamples);
    captureBlock (plan);
    playedSeconds += numSamples / sampleRate;

    if (engineEventListener != nullptr)
        engineEventListener->engineEventsForBlock (engineMidi, numSamples);
    engineMidi.clear();
    sendGeneratedMidi (midiIn, numSamples);
}

void TessarelProcessor::captureBlock (const BlockPlan& plan)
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

void TessarelProcessor::sendGeneratedMidi (juce::MidiBuffer& midiOut, int numSamples)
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

const CaptureTake& TessarelProcessor::currentTake()
{
    if (auto* queue = captureQueue.load (std::memory_order_acquire))
        queue->drain ([this] (const CapturedEvent& event) { take.add (event); });
    return take;
}

void TessarelProcessor::sendSustainPedal (EngineMidiSink& sink)
{
    // The pedal follows "sustain"; a newly installed engine hears its state in its first block.
    const bool sustain = params.isOn (Param::sustain);
    if (engine != nullptr && sustain != lastSustain)
    {
        if (sink.addMessage (0xb0, 64, sustain ? 127 : 0, 0))
            lastSustain = sustain;
    }
}

void TessarelProcessor::drainStripQueue (BlockPlan& plan)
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

void TessarelProcessor::runClockUntil (BlockPlan& plan, int spanEnd)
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

void TessarelProcessor::routeHostMidi (const juce::MidiBuffer& midiIn, BlockPlan& plan)
{
    // The clock runs in spans between strip keys, so that steps due before a key sound
    // first and a press restarts the own clock at its own sample.
    const bool notesMode = params.isOn (Param::notes);
    const int lastSample = std::max (plan.numSamples - 1, 0);

    forEachHostEvent (midiIn, [&] (const uint8_t* data, int size, int samplePosition)
    {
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

void TessarelProcessor::renderEngine (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (engine == nullptr)
        return;

    engine->prepareBlock ({ params.get (Param::volume), params.get (Param::reverb), params.get (Param::tone) });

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

void TessarelProcessor::updateMeter (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The louder channel's peak, falling by 0.9 a block when quieter.
    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < std::min (buffer.getNumChannels(), 2); ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, numSamples));
    status.setOutputLevel (std::max ({ status.outputLevel() * 0.9f, peak, 0.0f }));
}

//==============================================================================
void TessarelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateFormat::write (apvts.copyState(), destData);
}

void TessarelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = StateFormat::read (data, sizeInBytes);
    if (! tree.has_value())
        return;

    // An entry whose stored value was unusable keeps its parameter where it is (the
    // framework would otherwise reset it to its default).
    for (auto child : *tree)
        if (! child.hasProperty ("value"))
            if (auto* param = apvts.getParameter (child.getProperty ("id").toString()))
                child.setProperty ("value", param->convertFrom0to1 (param->getValue()), nullptr);

    apvts.replaceState (*tree);
}

} // namespace tessarel

// The plug-in factory the framework's wrappers call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessarel::TessarelProcessor();
}
