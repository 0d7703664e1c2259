// The accompaniment on the MIDI output: every note the instrument plays by itself, and the
// pedal the window's toggle presses, at the very sample the piano plays it; never the
// player's own notes; and nothing left hanging when a strip is let go or the host stops.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace tessarel;
using namespace tessarel::testing;

using Timed = std::vector<TimedMessage>;

// Strips pressed and released on and off block edges under the pedal, a pattern with
// bass and arpeggio running, and the player's own notes and pedal on channel 2.
Timed passage()
{
    Timed m;
    const std::pair<int64_t, int> presses[] { { 0, 48 }, { 20000, 53 }, { 41111, 55 }, { 66666, 57 } };
    for (const auto& [at, note] : presses)
    {
        m.push_back ({ at, noteOn (note) });
        m.push_back ({ at + 18000, noteOff (note) });
    }
    m.push_back ({ 30000, noteOn (76, 80, 2) });
    m.push_back ({ 31000, { 0xb1, 64, 127 } });
    m.push_back ({ 50000, noteOff (76, 2) });
    m.push_back ({ 52000, { 0xb1, 64, 0 } });
    std::stable_sort (m.begin(), m.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return m;
}

bool onChannelOne (const TimedMessage& e) { return (e.bytes[0] & 0x0f) == 0; }
} // namespace

TEST (MidiOutput, IsTheInstrumentsOwnPartOfWhatTheEngineGetsAtAnyBlockSize)
{
    std::vector<TimedMessage> first;
    for (const int blockSize : { 1, 64, 333, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorHarness h (48000.0, blockSize);
        h.installEngine();
        h.set ("style", 2);
        h.set ("pattern", 0);
        h.set ("humanize", 0.0f);
        h.play (96000, blockSize, passage());

        // The player's messages are all on channel 2; the instrument plays on channel 1.
        std::vector<TimedMessage> own;
        for (const auto& e : h.events)
            if (onChannelOne (e))
                own.push_back (e);
        ASSERT_GT (own.size(), 40u);
        ASSERT_EQ (h.output.size(), own.size());
        for (size_t i = 0; i < own.size(); ++i)
        {
            EXPECT_EQ (h.output[i].sample, own[i].sample) << i;
            EXPECT_EQ (h.output[i].bytes, own[i].bytes) << i;
        }
        for (const auto& e : h.output)
            EXPECT_TRUE (onChannelOne (e));  // never the player's notes

        if (first.empty())
            first = h.output;
        else
        {
            ASSERT_EQ (h.output.size(), first.size());
            for (size_t i = 0; i < first.size(); ++i)
                EXPECT_TRUE (h.output[i].sample == first[i].sample && h.output[i].bytes == first[i].bytes) << i;
        }
    }
}

TEST (MidiOutput, TheToggleSendsThePedal)
{
    ProcessorHarness h;
    h.installEngine();
    h.block (512);
    h.set ("sustain", 0.0f);
    h.block (512);
    h.block (512);
    h.set ("sustain", 1.0f);
    h.block (512);
    ASSERT_EQ (h.output.size(), 3u);
    EXPECT_EQ (h.output[0].bytes, (std::vector<uint8_t> { 0xb0, 64, 127 }));
    EXPECT_EQ (h.output[1].sample, 512);
    EXPECT_EQ (h.output[1].bytes, (std::vector<uint8_t> { 0xb0, 64, 0 }));
    EXPECT_EQ (h.output[2].sample, 1536);
}

namespace
{
// Notes still on at the end of the output, channel and note.
std::map<int, int> hanging (const std::vector<TimedMessage>& output)
{
    std::map<int, int> on;
    for (const auto& e : output)
    {
        const int key = (e.bytes[0] & 0x0f) * 128 + e.note();
        if (e.isNoteOn())
            ++on[key];
        else if (e.isNoteOff() || ((e.bytes[0] & 0xf0) == 0x90 && e.velocity() == 0))
            on.erase (key);
    }
    return on;
}
} // namespace

TEST (MidiOutput, NothingHangsAfterAReleaseOrWhenTheHostStops)
{
    // Let go: the chord and whatever the pattern holds end with the strip.
    {
        ProcessorHarness h;
        h.installEngine();
        h.set ("pattern", 1);
        h.play (60000, 512, { { 0, noteOn (52) }, { 25000, noteOff (52) } });
        EXPECT_FALSE (h.noteOns().empty());
        EXPECT_TRUE (hanging (h.output).empty());
    }
    // The host stops with a strip still held: every note sounding then ends at the stop's
    // first sample (a pattern may go on from there on the instrument's own clock, with
    // notes that end as they should).
    for (const int pattern : { 0, noPattern })
    {
        SCOPED_TRACE (pattern);
        ProcessorHarness h;
        FixedTempoTransport host (120.0);
        h.setPlayHead (&host);
        h.installEngine();
        h.set ("pattern", (float) pattern);
        h.set ("style", 0);
        h.play (30208, 512, { { 100, noteOn (48) } });
        const auto sounding = hanging (h.output);
        ASSERT_FALSE (sounding.empty());

        host.setPlaying (false);
        const int64_t stop = h.position();
        h.block (512);
        std::vector<TimedMessage> upToTheStop;
        for (const auto& e : h.output)
            if (e.sample < stop || (e.sample == stop && e.isNoteOff()))
                upToTheStop.push_back (e);
        EXPECT_TRUE (hanging (upToTheStop).empty());
    }
}
