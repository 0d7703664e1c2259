#pragma once

#include "processor/TessarelProcessor.h"

#include <string>
#include <vector>

namespace tessarel::testing
{

// One message that reached the engine's event list, at its absolute sample.
struct EngineEvent
{
    int64_t sample;
    std::vector<uint8_t> bytes;

    bool isNoteOn() const { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0; }
    bool isNoteOff() const { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0x80; }
    int note() const { return bytes.size() > 1 ? bytes[1] : -1; }
    int velocity() const { return bytes.size() > 2 ? bytes[2] : -1; }
};

inline std::vector<uint8_t> noteOn (int note, int velocity = 100, int channel = 1)
{
    return { (uint8_t) (0x90 | (channel - 1)), (uint8_t) note, (uint8_t) velocity };
}
inline std::vector<uint8_t> noteOff (int note, int channel = 1)
{
    return { (uint8_t) (0x80 | (channel - 1)), (uint8_t) note, 0 };
}

// A host transport whose position the test sets before each block.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm (bpm);
        info.setIsPlaying (playing);
        if (hasPpq)
            info.setPpqPosition (ppq);
        return info;
    }

    bool hasPosition = true;
    bool playing = true;
    bool hasPpq = true;
    double bpm = 120.0;
    double ppq = 0.0;
};

// Drives a processor as a host does, block by block, and records what the engine is given.
class ProcessorHarness final : public EngineEventListener
{
public:
    explicit ProcessorHarness (double rate = 48000.0, int maxBlock = 512)
        : processor (TessarelProcessor::Options::withoutSamples()), sampleRate (rate)
    {
        processor.setEngineEventListener (this);
        processor.setPlayConfigDetails (0, 2, rate, maxBlock);
        processor.prepareToPlay (rate, maxBlock);
    }

    ~ProcessorHarness() override { processor.setEngineEventListener (nullptr); processor.setPlayHead (nullptr); }

    // A silent engine on an empty library, installed the way the loader installs the piano.
    void installEngine() { processor.installLibrary (std::make_shared<orevan::Library> (juce::File())); }

    void set (const char* id, float rawValue)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (rawValue));
    }

    float get (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    // Runs one block with the given (offset, message) pairs, on a buffer of that many
    // channels (hosts mostly give two; some give one, or none).
    void block (int numSamples, const std::vector<std::pair<int, std::vector<uint8_t>>>& messages = {},
                int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        juce::MidiBuffer midi;
        for (const auto& [offset, bytes] : messages)
            midi.addEvent (bytes.data(), (int) bytes.size(), offset);
        const int64_t start = blockStart;
        processor.processBlock (buffer, midi);
        lastBlock = buffer;
        // What comes back in the buffer is the instrument's MIDI output.
        for (const auto metadata : midi)
            output.push_back ({ start + metadata.samplePosition,
                                std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes) });
    }

    // Plays absolute-time messages through blocks of the given size up to `total` samples.
    void play (int64_t total, int blockSize, const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& messages)
    {
        size_t next = 0;
        for (int64_t start = 0; start < total; start += blockSize)
        {
            const int n = (int) std::min<int64_t> (blockSize, total - start);
            std::vector<std::pair<int, std::vector<uint8_t>>> inBlock;
            while (next < messages.size() && messages[next].first < start + n)
            {
                inBlock.emplace_back ((int) (messages[next].first - start), messages[next].second);
                ++next;
            }
            if (hostPlayHead != nullptr)
                hostPlayHead->ppq = hostStartPpq + (double) start * hostPlayHead->bpm / 60.0 / sampleRate;
            block (n, inBlock);
        }
    }

    void followHost (TestPlayHead& head, double startPpq)
    {
        hostPlayHead = &head;
        hostStartPpq = startPpq;
        processor.setPlayHead (&head);
    }

    void engineEventsForBlock (const juce::MidiBuffer& buffer, int numSamples) override
    {
        for (const auto metadata : buffer)
            events.push_back ({ blockStart + metadata.samplePosition,
                                std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes) });
        blockStart += numSamples;
    }

    std::vector<EngineEvent> noteOns() const
    {
        std::vector<EngineEvent> result;
        for (const auto& e : events)
            if (e.isNoteOn())
                result.push_back (e);
        return result;
    }

    TessarelProcessor processor;
    double sampleRate;
    std::vector<EngineEvent> events;  // what the engine was given
    std::vector<EngineEvent> output;  // what went out on the MIDI output
    int64_t blockStart = 0;
    juce::AudioBuffer<float> lastBlock;
    TestPlayHead* hostPlayHead = nullptr;
    double hostStartPpq = 0.0;
};

} // namespace tessarel::testing
