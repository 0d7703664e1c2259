#include "processor/TessarelProcessor.h"

#include "editor/TessarelEditor.h"
#include "sound/PianoLoader.h"

#include <cmath>

namespace tessarel
{
namespace
{
    constexpr int minimumEngineCapacity = 8192;

    // Room for the events of one block. Notes take a handful of bytes each; this holds
    // thousands, so only a flood of long system-exclusive messages can reach the limit,
    // and then the excess is dropped instead of growing the buffer on the audio thread.
    constexpr int engineMidiBytes = 64 * 1024;
    constexpr int midiEventOverhead = (int) (sizeof (int32_t) + sizeof (uint16_t));

    struct HostTransport
    {
        double bpm = 120.0;
        bool playing = false;    // the play head says the transport runs
        bool hasPpq = false;     // …and where it is, in quarter notes
        double ppq = 0.0;
    };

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
                transport.bpm = *bpm;

            transport.playing = position->getIsPlaying();
            if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
            {
                transport.hasPpq = true;
                transport.ppq = *ppq;
            }
        }
        return transport;
    }

    bool isNoteOnOrOff (const uint8_t* data, int size)
    {
        const int status = data[0] & 0xf0;
        return size >= 3 && (status == 0x90 || status == 0x80);
    }
} // namespace

//==============================================================================
class TessarelProcessor::EngineMidiSink final : public NoteSink
{
public:
    explicit EngineMidiSink (juce::MidiBuffer& b) : buffer (b) {}

    void addMessage (uint8_t status, uint8_t data1, uint8_t data2, int samplePos) override
    {
        const uint8_t bytes[3] { status, data1, data2 };
        add (bytes, 3, samplePos);
    }

    void add (const uint8_t* data, int size, int samplePos)
    {
        if (size <= 0 || bytesUsed + size + midiEventOverhead > engineMidiBytes)
            return;
        bytesUsed += size + midiEventOverhead;
        buffer.addEvent (data, size, samplePos);
    }

private:
    juce::MidiBuffer& buffer;
    int bytesUsed = 0;
};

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
}

TessarelProcessor::~TessarelProcessor()
{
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
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    if (options.loadSamples && ! loaderThread.joinable())
        loaderThread = std::thread ([this] { runLoader(); });

    if (engine != nullptr)
    {
        engine->setSampleRate (sampleRate);
        engine->ensureCapacity (std::max (maximumExpectedSamplesPerBlock, minimumEngineCapacity));
    }
    engineCapacity = std::max ({ engineCapacity, maximumExpectedSamplesPerBlock, minimumEngineCapacity });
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
    auto newEngine = std::make_unique<SoundEngine> (newLibrary);
    newEngine->setSampleRate (sampleRate);
    newEngine->ensureCapacity (std::max (engineCapacity, minimumEngineCapacity));

    InstrumentPreset grand;
    grand.name = "grand";
    grand.kind = "grand";
    grand.gain = 0.9f;
    grand.release = 0.45f;
    newEngine->setPendingPreset (grand);

    {
        const juce::ScopedLock lock (getCallbackLock());
        library = std::move (newLibrary);
        std::swap (engine, newEngine);
        engineReady = true;
    }
    // The engine that was replaced goes here, outside the callback lock.
}

bool TessarelProcessor::waitUntilReady (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! engineReady.load())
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
    const auto scope = stripFifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;
    stripEvents[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { strip, variant, pressed };
    return true;
}

Key TessarelProcessor::currentKey() const
{
    return { ParameterValues::asInt (params.key), ParameterValues::isOn (params.minor) };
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
    return performer.voiceChord (stripChordTones (strip), ParameterValues::asInt (params.voicing));
}

void TessarelProcessor::triggerStrip (const StripContext& context, int strip, int variant, bool pressed,
                                      int samplePos, bool hostPlaying)
{
    const auto outcome = performer.triggerStrip (context, strip, variant, pressed, samplePos);
    if (outcome.restartClock)
        clock.restart (hostPlaying);
    if (outcome.heldReleased)
        currentStep.store (-1);
    activeStrip.store (performer.getActiveStrip());
}

//==============================================================================
void TessarelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiIn)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    engineMidi.clear();
    EngineMidiSink sink (engineMidi);

    const bool notesMode = ParameterValues::isOn (params.notes);
    const auto selection = selectPattern (ParameterValues::get (params.style), ParameterValues::get (params.pattern));

    // The pedal follows "sustain"; a newly installed engine hears its state in its first block.
    const bool sustain = ParameterValues::isOn (params.sustain);
    if (engine != nullptr && sustain != lastSustain)
    {
        sink.addMessage (0xb0, 64, sustain ? 127 : 0, 0);
        lastSustain = sustain;
    }

    const auto transport = readTransport (getPlayHead());
    const bool following = transport.playing && transport.hasPpq;
    const auto clockBlock = StepClock::makeBlock (clock.ownPpq, transport.bpm, sampleRate, numSamples,
                                                  following, transport.ppq);
    currentBpm.store (transport.bpm);
    followingHost.store (following);

    const StripContext context { sink, selection.patternActive, currentKey(),
                                 ParameterValues::asInt (params.voicing), ParameterValues::get (params.humanize) };

    // Strip presses from the editor, all at the block's start.
    {
        const int pending = stripFifo.getNumReady();
        const auto scope = stripFifo.read (pending);
        const auto handle = [&] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
            {
                const auto& e = stripEvents[(size_t) i];
                triggerStrip (context, e.strip, e.variant, e.pressed, 0, transport.playing);
            }
        };
        handle (scope.startIndex1, scope.blockSize1);
        handle (scope.startIndex2, scope.blockSize2);
    }

    // The clock runs in spans between strip keys, so that steps due before a key sound
    // first and a press restarts the own clock at its own sample.
    const float humanize = ParameterValues::get (params.humanize);
    int spanStart = 0;
    const auto runClockUntil = [&] (int spanEnd)
    {
        const StylePattern* pattern = (selection.patternActive && performer.getHeldStrip() >= 0) ? selection.pattern : nullptr;
        clock.runSpan (clockBlock, spanStart, spanEnd, pattern, [&] (int stepIndex, int offset)
        {
            performer.performStep (sink, *pattern, stepIndex, humanize, offset);
            currentStep.store (stepIndex);
        });
        spanStart = spanEnd;
    };

    for (const auto metadata : midiIn)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        const int position = std::clamp (metadata.samplePosition, 0, std::max (numSamples - 1, 0));

        if (! notesMode && isNoteOnOrOff (data, size))
        {
            if (const int strip = stripForMidiNote (data[1]); strip >= 0)
            {
                const bool pressed = (data[0] & 0xf0) == 0x90 && data[2] > 0;
                runClockUntil (std::max (position, spanStart));
                triggerStrip (context, strip, 0, pressed, position, transport.playing);
                continue;
            }
        }
        sink.add (data, size, metadata.samplePosition);
    }
    runClockUntil (numSamples);

    if (engine != nullptr)
        renderEngine (buffer, numSamples);

    // Meter: the louder channel's peak, falling by 0.9 a block when quieter.
    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < std::min (buffer.getNumChannels(), 2); ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, numSamples));
    outputLevel.store (std::max ({ outputLevel.load (std::memory_order_relaxed) * 0.9f, peak, 0.0f }));

    if (engineEventListener != nullptr)
        engineEventListener->engineEventsForBlock (engineMidi, numSamples);
    engineMidi.clear();
}

void TessarelProcessor::renderEngine (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    engine->volume.store (ParameterValues::get (params.volume) * 0.85f);
    engine->reverb.store (ParameterValues::get (params.reverb));
    engine->tone.store (ParameterValues::get (params.tone));
    engine->paramsDirty.store (true);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    engine->prepareBlock();

    // Renders [from, to), in pieces no longer than the engine's buffers, so a host that
    // sends a longer block than it announced still gets every sample without the audio
    // thread allocating.
    const auto renderSpan = [&] (int from, int to)
    {
        while (from < to)
        {
            const int count = std::min (to - from, engineCapacity);
            engine->render (left + from, right + from, count);
            from += count;
        }
    };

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
    for (int ch = 0; ch < 2; ++ch)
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

//==============================================================================
void TessarelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessarelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A stored value that is not a finite number would poison the parameter (and every
    // sample computed from it): such an entry keeps the parameter's current value.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;
        const double value = child.getProperty ("value");
        if (! std::isfinite (value))
        {
            if (auto* param = apvts.getParameter (child.getProperty ("id").toString()))
                child.setProperty ("value", param->convertFrom0to1 (param->getValue()), nullptr);
            else
                child.removeProperty ("value", nullptr);
        }
    }
    apvts.replaceState (tree);
}

} // namespace tessarel

// The plug-in factory the framework's wrappers call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessarel::TessarelProcessor();
}
