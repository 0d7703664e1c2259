#include "processor/TessarelProcessor.h"

#include "editor/TessarelEditor.h"
#include "sound/PianoLoader.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace tessarel
{
namespace
{
    constexpr int minimumEngineCapacity = 8192;

    // Room for the events of one block. Notes take a handful of bytes each; this holds
    // thousands, so only a flood can reach the limit, and then the excess is dropped
    // instead of growing the buffer on the audio thread. Messages from the host may only
    // fill the list up to the last quarter: a flood of them must not cost the pedal, the
    // strips and the accompaniment their notes.
    constexpr int engineMidiBytes = 64 * 1024;
    constexpr int hostMidiBytes = engineMidiBytes - 16 * 1024;
    constexpr int midiEventOverhead = (int) (sizeof (int32_t) + sizeof (uint16_t));

    // The framework's MIDI buffer stores an event's length in 16 bits and accepts up to
    // 65535 bytes, but its iterator adds the header to that length in 16 bits as well: an
    // event of 65530 bytes or more sends it into the middle of the event and on past the
    // end of the buffer (found by fuzzing with a long system-exclusive message). The
    // engine's list never takes such an event, and the host's buffer is walked here with
    // the sum done in full, over the framework's layout: time, length, bytes.
    constexpr int longestReadableEvent = 0xffff - midiEventOverhead;

    template <typename Fn>
    void forEachHostEvent (const juce::MidiBuffer& buffer, Fn&& handle)
    {
        const auto* event = buffer.data.begin();
        const auto* end = buffer.data.end();
        while (end - event >= midiEventOverhead)
        {
            const int time = juce::readUnaligned<int32_t> (event);
            const int size = juce::readUnaligned<uint16_t> (event + sizeof (int32_t));
            if (end - event - midiEventOverhead < size)
                break;
            handle (event + midiEventOverhead, size, time);
            event += midiEventOverhead + size;
        }
    }

    struct HostTransport
    {
        double bpm = 120.0;
        bool playing = false;    // the play head says the transport runs
        bool hasPpq = false;     // …and where it is, in quarter notes
        double ppq = 0.0;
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
        }
        return transport;
    }

    // Well-formed UTF-8 up to the first zero byte (where the text ends for the framework):
    // no broken or overlong sequences, no surrogates, nothing beyond U+10FFFF. The
    // framework's own check lets overlong forms through, and its strings then miscount
    // their bytes.
    bool isWellFormedUtf8 (const uint8_t* text, int size)
    {
        for (int i = 0; i < size;)
        {
            const uint8_t lead = text[i];
            if (lead == 0)
                return true;
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int extra = 0;
            uint32_t code = 0, smallest = 0;
            if ((lead & 0xe0) == 0xc0)      { extra = 1; code = lead & 0x1fu; smallest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; code = lead & 0x0fu; smallest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; code = lead & 0x07u; smallest = 0x10000; }
            else return false;

            if (i + extra >= size)
                return false;
            for (int k = 1; k <= extra; ++k)
            {
                if ((text[i + k] & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (text[i + k] & 0x3fu);
            }
            if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }

    // What the framework's XML parser cannot be trusted with, found by fuzzing it: its
    // descent takes one call per nested element, so a few hundred kilobytes of opening
    // tags overflow the stack; a processing instruction inside an element sends it round
    // in an endless loop; and an entity cut short ("&#x" at the end) sends it reading past
    // the end of the text. Our own state is a declaration and twelve elements; a text that
    // could open more than a thousand elements, that holds a processing instruction
    // anywhere but at its start or a document type, or an entity that is not a short name
    // or a character number (of a character that exists) closed by ';', is refused
    // unread. Every '<' counts as opening an element unless it closes one or starts a
    // comment or CDATA section, so nothing the parser could nest goes uncounted.
    constexpr int mostStateElements = 1000;

    bool isWellFormedEntity (const char* text, int size, int at)
    {
        int i = at + 1;
        int length = 0;
        if (i < size && text[i] == '#')
        {
            const bool hex = i + 1 < size && (text[i + 1] == 'x' || text[i + 1] == 'X');
            i += hex ? 2 : 1;
            uint32_t code = 0;
            for (; i < size && length <= 8; ++i, ++length)
            {
                const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) text[i]);
                if (digit < 0 || (! hex && digit > 9))
                    break;
                code = code * (hex ? 16u : 10u) + (uint32_t) digit;
            }
            if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
        }
        else
        {
            for (; i < size && length <= 8 && juce::CharacterFunctions::isLetter ((char) text[i]); ++i)
                ++length;
        }
        return length > 0 && length <= 8 && i < size && text[i] == ';';
    }

    bool parserCanTake (const char* text, int size)
    {
        const auto startsWith = [&] (int at, const char* prefix)
        {
            for (int k = 0; prefix[k] != 0; ++k)
                if (at + k >= size || text[at + k] != prefix[k])
                    return false;
            return true;
        };

        int opened = 0;
        bool firstTag = true;
        for (int i = 0; i < size && text[i] != 0; ++i)
        {
            if (text[i] == '&' && ! isWellFormedEntity (text, size, i))
                return false;
            if (text[i] != '<')
                continue;
            if (startsWith (i + 1, "?"))
            {
                if (! firstTag)
                    return false;
            }
            else if (startsWith (i + 1, "!"))
            {
                if (! startsWith (i + 1, "!--") && ! startsWith (i + 1, "![CDATA["))
                    return false;
            }
            else if (! startsWith (i + 1, "/") && ++opened > mostStateElements)
            {
                return false;
            }
            firstTag = false;
        }
        return true;
    }

    // XML forbids an attribute twice in one element. The framework's parser keeps both, and
    // its value tree then reads the first and writes the last, so such a state would not
    // save as it was restored.
    bool repeatsAnAttribute (const juce::XmlElement& element)
    {
        const int count = element.getNumAttributes();
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                if (element.getAttributeName (i) == element.getAttributeName (j))
                    return true;
        for (const auto* child : element.getChildIterator())
            if (repeatsAnAttribute (*child))
                return true;
        return false;
    }

    // The framework's block layout: magic, text length, the XML text as UTF-8. The
    // framework's own reader hands any bytes to its XML parser, and that parser walks a
    // broken multi-byte sequence past the end of the text; a block whose text is not
    // well-formed UTF-8 was not written by us and is ignored like any other malformed state.
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr uint32_t magic = 0x21324356;
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        const auto length = (int) juce::ByteOrder::littleEndianInt (text - 4);
        if (length <= 0)
            return {};

        const int textBytes = std::min (sizeInBytes - 8, length);
        if (! isWellFormedUtf8 (reinterpret_cast<const uint8_t*> (text), textBytes)
            || ! parserCanTake (text, textBytes))
            return {};

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, textBytes));
        if (xml != nullptr && repeatsAnAttribute (*xml))
            return {};
        return xml;
    }

    // A number as the XML writer stores it ("0.800000011920929", "5.0"), read without the
    // framework's parser. Leading spaces and a plus sign are allowed and trailing text is
    // ignored, as that parser does; anything that is not a finite number gives nothing.
    std::optional<double> parseStoredNumber (const juce::String& text)
    {
        const auto utf8 = text.trimStart().toStdString();
        const char* begin = utf8.c_str();
        const char* end = begin + utf8.size();
        if (begin != end && *begin == '+')
            ++begin;
        double value = 0.0;
        const auto result = std::from_chars (begin, end, value);
        if (result.ec != std::errc() || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    bool isNoteOnOrOff (const uint8_t* data, int size)
    {
        return size >= 3 && ((data[0] & 0xf0) == 0x90 || (data[0] & 0xf0) == 0x80);
    }
} // namespace

//==============================================================================
class TessarelProcessor::EngineMidiSink final : public NoteSink
{
public:
    explicit EngineMidiSink (juce::MidiBuffer& b) : buffer (b) {}

    bool addMessage (uint8_t status, uint8_t data1, uint8_t data2, int samplePos) override
    {
        const uint8_t bytes[3] { status, data1, data2 };
        return add (bytes, 3, samplePos, engineMidiBytes);
    }

    void addFromHost (const uint8_t* data, int size, int samplePos)
    {
        add (data, size, samplePos, hostMidiBytes);
    }

private:
    bool add (const uint8_t* data, int size, int samplePos, int limit)
    {
        if (size <= 0 || size > longestReadableEvent || bytesUsed + size + midiEventOverhead > limit)
            return false;
        bytesUsed += size + midiEventOverhead;
        buffer.addEvent (data, size, samplePos);
        return true;
    }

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
        if (sink.addMessage (0xb0, 64, sustain ? 127 : 0, 0))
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

    forEachHostEvent (midiIn, [&] (const uint8_t* data, int size, int samplePosition)
    {
        const int position = std::clamp (samplePosition, 0, std::max (numSamples - 1, 0));

        if (! notesMode && isNoteOnOrOff (data, size))
        {
            if (const int strip = stripForMidiNote (data[1]); strip >= 0)
            {
                const bool pressed = (data[0] & 0xf0) == 0x90 && data[2] > 0;
                runClockUntil (std::max (position, spanStart));
                triggerStrip (context, strip, 0, pressed, position, transport.playing);
                return;
            }
        }
        sink.addFromHost (data, size, samplePosition);
    });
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
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A stored value that is not a finite number would poison the parameter (and every
    // sample computed from it): such an entry keeps the parameter's current value. The text
    // is read here, once, into a number: the framework's own string-to-number conversion
    // overflows an int on an exponent of ten digits or more.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;
        const auto value = parseStoredNumber (child.getProperty ("value").toString());
        if (value.has_value())
            child.setProperty ("value", *value, nullptr);
        else if (auto* param = apvts.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", param->convertFrom0to1 (param->getValue()), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }
    apvts.replaceState (tree);
}

} // namespace tessarel

// The plug-in factory the framework's wrappers call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessarel::TessarelProcessor();
}
