#pragma once

#include "host/OfflinePlayHead.h"
#include "processor/TessarelProcessor.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tessarel
{

// One MIDI message at a sample: within a block, or counted from the host's first block.
struct TimedMessage
{
    int64_t sample = 0;
    std::vector<uint8_t> bytes;

    bool isNoteOn() const { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0; }
    bool isNoteOff() const { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0x80; }
    int note() const { return bytes.size() > 1 ? bytes[1] : -1; }
    int velocity() const { return bytes.size() > 2 ? bytes[2] : -1; }
};

// Drives a processor offline the way a host does: block by block, with block sizes that may
// change (zero included), a transport, parameter automation between blocks, and the MIDI
// that goes in and comes back out. It records every message the sound engine is given and
// the instrument's MIDI output, each at its absolute sample, and collects the take after
// every block as the window's timer would. The command-line renderer, the tests, the fuzzer
// and the benchmarks all play the instrument through it.
//
// What it records during a block goes into storage sized beforehand, so a block run through
// it allocates nothing that the instrument itself does not.
class OfflineHost : private EngineEventListener
{
public:
    OfflineHost (TessarelProcessor& processorToDrive, double sampleRate, int largestBlock);
    ~OfflineHost() override;

    // Prepares the processor again, as hosts do for a new rate or block size without
    // releasing it first.
    void prepare (double sampleRate, int largestBlock);
    double getSampleRate() const noexcept { return sampleRate; }

    // The transport the instrument sees from the next block on; none runs its own clock.
    void setPlayHead (OfflinePlayHead* transport);

    // Writes a parameter by its raw value, now.
    void set (const juce::String& id, float rawValue);

    // A parameter change that a host applies between blocks, at the first block starting at
    // or after `sample` (counted from the first block). Changes at one sample keep their
    // order. Returns false when there is no such parameter.
    bool automate (const juce::String& id, float rawValue, int64_t sample);

    // Recording costs time: a benchmark of the processor turns it off. Audio still flows.
    void setRecording (bool shouldRecord);

    // One block of `numSamples` with these messages (samples within the block), on a buffer
    // of that many channels: hosts mostly give two; some give one, or none.
    void block (int numSamples, const std::vector<TimedMessage>& messages = {}, int channels = 2);
    // The same with a MIDI buffer the caller filled, events at any position; the
    // instrument's MIDI output is left in it afterwards.
    void block (int numSamples, juce::MidiBuffer& midi, int channels = 2);

    // Plays `length` samples in blocks whose sizes cycle through `blockSizes` (0 is a host's
    // parameter-only call, which takes the events at its start). The messages are counted
    // from this call's first sample; each goes into the block that holds it. After every
    // block `afterBlock` sees its audio.
    using BlockObserver = std::function<void (const juce::AudioBuffer<float>&)>;
    void play (int64_t length, const std::vector<int>& blockSizes, std::vector<TimedMessage> messages,
               const BlockObserver& afterBlock = {});
    void play (int64_t length, int blockSize, std::vector<TimedMessage> messages = {}, const BlockObserver& afterBlock = {})
    {
        play (length, std::vector<int> { blockSize }, std::move (messages), afterBlock);
    }

    // Where the next block starts, counted from the first.
    int64_t position() const noexcept { return blockStart; }
    const juce::AudioBuffer<float>& lastBlock() const noexcept { return audio; }

    TessarelProcessor& processor;
    // What the host has seen so far; a caller may clear either between passages.
    std::vector<TimedMessage> events;  // every message the engine was given
    std::vector<TimedMessage> output;  // the instrument's MIDI output

protected:
    // The host's call into the instrument; a host that audits the audio thread wraps it.
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

private:
    struct RawEvent
    {
        int samplePosition;
        uint32_t offset, size;
    };

    void engineEventsForBlock (const juce::MidiBuffer& engineEvents, int numSamples) override;
    void applyAutomation();

    struct Change
    {
        juce::String id;
        float value;
        int64_t sample;
    };

    double sampleRate;
    int64_t blockStart = 0;
    bool recording = true;
    OfflinePlayHead* playHead = nullptr;
    std::vector<Change> automation;
    size_t nextChange = 0;

    juce::AudioBuffer<float> audio;
    juce::MidiBuffer hostMidi;
    // One block's engine events as the audio thread hands them over, copied into room
    // reserved for the largest list the engine takes; made into messages after the block.
    std::vector<RawEvent> rawEvents;
    std::vector<uint8_t> rawBytes;
};

} // namespace tessarel
