#pragma once

#include "harmony/Performer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>

namespace tessarel
{

// Room for the events of one block. Notes take a handful of bytes each; this holds
// thousands, so only a flood can reach the limit, and then the excess is dropped instead
// of growing the list on the audio thread. Messages from the host may only fill the list
// up to the last quarter: a flood of them must not cost the pedal, the strips and the
// accompaniment their notes.
constexpr int engineMidiBytes = 64 * 1024;
constexpr int hostMidiBytes = engineMidiBytes - 16 * 1024;
constexpr int midiEventOverhead = (int) (sizeof (int32_t) + sizeof (uint16_t));

// The framework's MIDI buffer stores an event's length in 16 bits and accepts up to 65535
// bytes, but its iterator adds the header to that length in 16 bits as well: an event of
// 65530 bytes or more sends it into the middle of the event and on past the end of the
// buffer (found by fuzzing with a long system-exclusive message). The engine's list never
// takes such an event, and the host's buffer is walked with the sum done in full, over the
// framework's layout: time, length, bytes.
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

// Writes one block's events for the engine into a list whose storage was reserved ahead:
// the instrument's own messages (performer notes, the pedal) through the note-sink
// interface, the host's through addFromHost, each within its share of the room. The
// instrument's own messages also go to a second list, the part it plays for the host's
// MIDI output; it takes exactly what the engine takes, at the same samples.
class EngineMidiSink final : public NoteSink
{
public:
    EngineMidiSink (juce::MidiBuffer& list, juce::MidiBuffer& generatedList) : buffer (list), generated (generatedList) {}

    bool addMessage (uint8_t status, uint8_t data1, uint8_t data2, int samplePos) override
    {
        const uint8_t bytes[3] { status, data1, data2 };
        if (! add (bytes, 3, samplePos, engineMidiBytes))
            return false;
        generated.addEvent (bytes, 3, samplePos);
        return true;
    }

    bool addFromHost (const uint8_t* data, int size, int samplePos)
    {
        return add (data, size, samplePos, hostMidiBytes);
    }

    // The instrument's own message for the engine alone: the pedal as the engine must hear
    // it (the toggle and the keyboard's pedal together), a panic's all-sound-off.
    bool addForEngine (uint8_t status, uint8_t data1, uint8_t data2, int samplePos)
    {
        const uint8_t bytes[3] { status, data1, data2 };
        return add (bytes, 3, samplePos, engineMidiBytes);
    }

    // The instrument's own message for the MIDI output alone: the toggle's pedal, which the
    // engine hears joined with the keyboard's.
    void addForOutput (uint8_t status, uint8_t data1, uint8_t data2, int samplePos)
    {
        const uint8_t bytes[3] { status, data1, data2 };
        generated.addEvent (bytes, 3, samplePos);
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
    juce::MidiBuffer& generated;  // reserved as large as the engine's list, of which it is a part
    int bytesUsed = 0;
};

// Sees every block's engine event list, on the audio thread, after the block has been
// built and before it is discarded. The command-line renderer and the tests use it to
// record what the sound engine is asked to play; it must not allocate or block.
class EngineEventListener
{
public:
    virtual ~EngineEventListener() = default;
    virtual void engineEventsForBlock (const juce::MidiBuffer& events, int numSamples) = 0;
};

// Hands the instrument's own part of a block to the host's MIDI output, every event inside
// the block. The host's buffer comes back holding that part only: the player's notes are not
// echoed, the host has them already. Hosts reserve this buffer, as the framework's wrappers
// do, so a block's few messages never make it grow.
inline void sendGeneratedMidi (juce::MidiBuffer& generated, juce::MidiBuffer& midiOut, int numSamples)
{
    midiOut.clear();
    const int last = std::max (numSamples - 1, 0);
    for (const auto metadata : generated)
        midiOut.addEvent (metadata.data, metadata.numBytes, std::clamp (metadata.samplePosition, 0, last));
    generated.clear();
}

} // namespace tessarel
