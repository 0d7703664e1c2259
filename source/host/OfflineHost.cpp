#include "host/OfflineHost.h"

#include "host/SetParameter.h"
#include "instrument/EngineEvents.h"

#include <algorithm>

namespace tessarel
{

OfflineHost::OfflineHost (TessarelProcessor& processorToDrive, double rate, int largestBlock)
    : processor (processorToDrive), sampleRate (rate)
{
    // The engine's list of one block never holds more than this; reserved here so the
    // audio thread's copy of it never grows anything.
    rawBytes.reserve ((size_t) engineMidiBytes);
    rawEvents.reserve ((size_t) (engineMidiBytes / (1 + midiEventOverhead)) + 1);
    // Hosts reserve the block's MIDI buffer, which also carries the instrument's own part
    // back out to them.
    hostMidi.ensureSize (4 * (size_t) engineMidiBytes);
    processor.setEngineEventListener (this);
    prepare (rate, largestBlock);
}

OfflineHost::~OfflineHost()
{
    processor.setEngineEventListener (nullptr);
    processor.setPlayHead (nullptr);
}

void OfflineHost::prepare (double rate, int largestBlock)
{
    sampleRate = rate;
    audio.setSize (2, largestBlock, false, false, true);
    processor.setPlayConfigDetails (0, 2, rate, largestBlock);
    processor.prepareToPlay (rate, largestBlock);
}

void OfflineHost::setPlayHead (OfflinePlayHead* transport)
{
    playHead = transport;
    processor.setPlayHead (transport);
}

void OfflineHost::set (const juce::String& id, float rawValue)
{
    setParameter (processor, id, rawValue);
}

bool OfflineHost::automate (const juce::String& id, float rawValue, int64_t sample)
{
    if (processor.apvts.getParameter (id) == nullptr)
        return false;
    const auto later = std::upper_bound (automation.begin() + (long) nextChange, automation.end(), sample,
                                         [] (int64_t s, const Change& c) { return s < c.sample; });
    automation.insert (later, { id, rawValue, sample });
    return true;
}

void OfflineHost::setRecording (bool shouldRecord)
{
    recording = shouldRecord;
    processor.setEngineEventListener (shouldRecord ? this : nullptr);
}

void OfflineHost::applyAutomation()
{
    for (; nextChange < automation.size() && automation[nextChange].sample <= blockStart; ++nextChange)
        setParameter (processor, automation[nextChange].id, automation[nextChange].value);
}

void OfflineHost::block (int numSamples, const std::vector<TimedMessage>& messages, int channels)
{
    hostMidi.clear();
    for (const auto& m : messages)
        hostMidi.addEvent (m.bytes.data(), (int) m.bytes.size(), (int) m.sample);
    block (numSamples, hostMidi, channels);
}

void OfflineHost::block (int numSamples, juce::MidiBuffer& midi, int channels)
{
    applyAutomation();
    if (playHead != nullptr)
        playHead->blockStarts (blockStart, sampleRate);
    audio.setSize (channels, numSamples, false, false, true);
    rawEvents.clear();
    rawBytes.clear();

    process (audio, midi);

    if (recording)
    {
        for (const auto& e : rawEvents)
        {
            const auto* first = rawBytes.data() + e.offset;
            events.push_back ({ blockStart + e.samplePosition, std::vector<uint8_t> (first, first + e.size) });
        }
        // What comes back in the buffer is the instrument's MIDI output.
        for (const auto metadata : midi)
            output.push_back ({ blockStart + metadata.samplePosition,
                                std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes) });
    }
    // The take is emptied after every block, as the window's timer would, however fast
    // the render runs: its queue never fills.
    processor.currentTake();
    blockStart += numSamples;
}

void OfflineHost::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

void OfflineHost::engineEventsForBlock (const juce::MidiBuffer& engineEvents, int)
{
    for (const auto metadata : engineEvents)
    {
        const auto size = (size_t) metadata.numBytes;
        if (rawEvents.size() == rawEvents.capacity() || rawBytes.size() + size > rawBytes.capacity())
            break;  // never reached: the engine's list holds no more than was reserved
        rawEvents.push_back ({ metadata.samplePosition, (uint32_t) rawBytes.size(), (uint32_t) size });
        rawBytes.insert (rawBytes.end(), metadata.data, metadata.data + size);
    }
}

void OfflineHost::play (int64_t length, const std::vector<int>& blockSizes, std::vector<TimedMessage> messages,
                        const BlockObserver& afterBlock)
{
    // Blocks of no samples alone would never get anywhere.
    if (std::none_of (blockSizes.begin(), blockSizes.end(), [] (int n) { return n > 0; }))
    {
        jassertfalse;
        return;
    }
    std::stable_sort (messages.begin(), messages.end(),
                      [] (const TimedMessage& a, const TimedMessage& b) { return a.sample < b.sample; });

    const int64_t origin = blockStart;
    size_t next = 0, nextSize = 0;
    for (int64_t start = 0; start < length;)
    {
        const int n = (int) std::min<int64_t> (blockSizes[nextSize], length - start);
        nextSize = (nextSize + 1) % blockSizes.size();

        // An empty block takes the events at its start, as a host's parameter-only call does.
        hostMidi.clear();
        for (; next < messages.size() && messages[next].sample < start + std::max (n, 1); ++next)
            hostMidi.addEvent (messages[next].bytes.data(), (int) messages[next].bytes.size(),
                               (int) (messages[next].sample - start));

        block (n, hostMidi);
        if (afterBlock)
            afterBlock (audio);
        start = blockStart - origin;
    }
}

} // namespace tessarel
