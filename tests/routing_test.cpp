#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessarel;
using namespace tessarel::testing;

namespace
{
bool sawRaw (const ProcessorHarness& h, const std::vector<uint8_t>& bytes)
{
    for (const auto& e : h.events)
        if (e.bytes == bytes)
            return true;
    return false;
}
} // namespace

TEST (Routing, StripKeysOnAnyChannelPressStripsAndNeverReachThePiano)
{
    ProcessorHarness h;
    h.set ("humanize", 0);
    h.block (512, { { 10, noteOn (60, 100, 5) } });  // C4 on channel 5: strip 7, D major

    EXPECT_FALSE (sawRaw (h, noteOn (60, 100, 5)));
    EXPECT_EQ (h.processor.getStatus().activeStrip, 7);
    const auto ons = h.noteOns();
    ASSERT_FALSE (ons.empty());
    for (const auto& e : ons)
    {
        EXPECT_EQ (e.sample, 10);
        EXPECT_EQ (e.bytes[0], 0x90);  // the performer plays on channel 1
    }
}

TEST (Routing, OtherKeysPassThroughUnchanged)
{
    ProcessorHarness h;
    h.block (512, { { 3, noteOn (61, 80, 2) }, { 4, noteOn (47, 70, 16) }, { 5, noteOff (61, 2) } });
    EXPECT_EQ (h.events.size(), 3u);
    EXPECT_TRUE (sawRaw (h, noteOn (61, 80, 2)));
    EXPECT_TRUE (sawRaw (h, noteOn (47, 70, 16)));  // the key just below the strip range (its black keys colour chords)
    EXPECT_TRUE (sawRaw (h, noteOff (61, 2)));
    EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
}

TEST (Routing, NotesModePlaysTheWholeStripRangeAsPiano)
{
    ProcessorHarness h;
    h.set ("notes", 1);
    std::vector<TimedMessage> keys;
    for (int note = 48; note <= 60; ++note)
        keys.push_back ({ note - 48, noteOn (note, 90) });
    h.block (512, keys);
    ASSERT_EQ (h.events.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ (h.events[i].bytes, keys[i].bytes);
    EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
}

TEST (Routing, StripKeyReleaseOfAStripNotHeldDoesNothing)
{
    ProcessorHarness h;
    h.block (512, { { 0, noteOff (52) }, { 1, noteOn (52, 0) } });  // note-on with velocity 0 is a release too
    EXPECT_TRUE (h.events.empty());
    EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
}

TEST (Routing, SysExAndOddMessagesPassThroughUnchanged)
{
    ProcessorHarness h;
    const std::vector<uint8_t> sysex { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    const std::vector<uint8_t> bend { 0xe3, 0x00, 0x70 };
    h.block (256, { { 7, sysex }, { 8, bend } });
    EXPECT_TRUE (sawRaw (h, sysex));
    EXPECT_TRUE (sawRaw (h, bend));
}

// The block's event list has a fixed size, so that the audio thread never grows it. A
// flood of messages from the host must not take the room the performer needs, nor leave
// it counting notes as sounding that never reached the engine.
TEST (Routing, AFloodFromTheHostLeavesThePerformerItsRoomAndItsBooks)
{
    const std::vector<uint8_t> shortSysex { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    const std::vector<uint8_t> pianoKey = noteOn (30, 50, 2);

    for (const auto& flood : { shortSysex, pianoKey })
    {
        ProcessorHarness h;
        h.installEngine();
        h.set ("humanize", 0);
        std::vector<TimedMessage> press (12000, { 0, flood });
        press.push_back ({ 100, noteOn (48) });
        h.block (512, press);

        // Strip 0's chord and bass reached the engine, and the performer knows just those.
        std::vector<int> sent;
        for (const auto& e : h.events)
            if (e.isNoteOn() && e.bytes[0] == 0x90)
                sent.push_back (e.note());
        EXPECT_EQ (sent, (std::vector<int> { 60, 64, 67, 72, 36 }));
        for (int note = 0; note < 128; ++note)
            EXPECT_EQ (h.processor.getPerformer().isNoteOn (note),
                       std::find (sent.begin(), sent.end(), note) != sent.end()) << note;

        h.events.clear();
        std::vector<TimedMessage> release (12000, { 0, flood });
        release.push_back ({ 100, noteOff (48) });
        h.block (512, release);
        int offs = 0;
        for (const auto& e : h.events)
            offs += e.isNoteOff() ? 1 : 0;
        EXPECT_EQ (offs, 5);
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE (h.processor.getPerformer().isNoteOn (note)) << note;
    }
}

// Found by fuzzing: the framework's MIDI buffer takes events of up to 65535 bytes, but
// when it walks the buffer to insert a later event it adds the header to the length of
// one of 65530 bytes or more in 16 bits, and puts the later event into the middle of the
// long one. A host's buffer built that way holds garbage after the long message, and the
// framework's iterator then ran past the end of the buffer. The processor walks a host's
// buffer within its bounds, and never takes so long a message into its own list.
TEST (Routing, MessagesOf65530BytesOrMoreNeverLeadOutsideTheBuffer)
{
    // 65530 itself makes the framework's insertion go round for ever, host-side.
    for (const int length : { 65529, 65531, 65532, 65535 })
    {
        SCOPED_TRACE (length);
        ProcessorHarness h;
        h.installEngine();
        h.set ("humanize", 0);
        std::vector<uint8_t> sysex ((size_t) length, 0x77);
        sysex.front() = 0xf0;
        sysex.back() = 0xf7;

        // Added last, the long message leaves the buffer sound: it is stepped over whole.
        h.block (512, { { 5, noteOn (70, 90) }, { 20, noteOn (48) }, { 30, noteOn (75, 80) }, { 10, sysex } });
        std::vector<std::pair<int64_t, int>> ons;
        for (const auto& e : h.events)
        {
            EXPECT_LE (e.bytes.size(), 3u);
            if (e.isNoteOn())
                ons.emplace_back (e.sample, e.note());
        }
        EXPECT_EQ (ons, (std::vector<std::pair<int64_t, int>> { { 5, 70 }, { 20, 60 }, { 20, 64 }, { 20, 67 }, { 20, 72 },
                                                               { 20, 36 }, { 30, 75 } }));

        // Added before others, it leaves garbage behind it; what came before still plays.
        h.events.clear();
        h.block (512, { { 5, noteOn (71, 90) }, { 10, sysex }, { 20, noteOn (50) }, { 30, noteOn (76, 80) } });
        ASSERT_FALSE (h.events.empty());
        EXPECT_TRUE (h.events.front().isNoteOn());
        EXPECT_EQ (h.events.front().note(), 71);
        for (const auto& e : h.events)
            EXPECT_LT (e.bytes.size(), 65530u);
    }
}

TEST (Routing, SustainFollowsTheParameterOnceThereIsAnEngine)
{
    ProcessorHarness h;
    const std::vector<uint8_t> down { 0xb0, 64, 127 }, up { 0xb0, 64, 0 };

    // No engine: no pedal messages, however many blocks run.
    for (int i = 0; i < 5; ++i)
        h.block (128);
    EXPECT_TRUE (h.events.empty());

    h.installEngine();
    h.block (128);
    ASSERT_EQ (h.events.size(), 1u);
    EXPECT_EQ (h.events[0].bytes, down);
    EXPECT_EQ (h.events[0].sample, 5 * 128);

    h.block (128);
    EXPECT_EQ (h.events.size(), 1u);  // unchanged: nothing sent

    h.set ("sustain", 0);
    h.block (128);
    h.block (128);
    ASSERT_EQ (h.events.size(), 2u);
    EXPECT_EQ (h.events[1].bytes, up);
    EXPECT_EQ (h.events[1].sample, 7 * 128);
}

TEST (Routing, EqualPositionsKeepTheOrderPedalQueueMidiClock)
{
    ProcessorHarness h;
    h.installEngine();
    h.block (64);          // the pedal-down of the new engine
    h.events.clear();
    h.set ("humanize", 0);
    h.set ("style", 2);
    h.set ("pattern", 3);  // Praise: a chord hit on every step
    h.set ("sustain", 0);
    ASSERT_TRUE (h.processor.pushStripEvent (3, 2, true));  // a notes-mode cell of strip 3: A5, the top one

    h.block (512, { { 0, noteOn (72, 90, 3) }, { 0, noteOn (48, 100) } });

    ASSERT_GE (h.events.size(), 4u);
    EXPECT_EQ (h.events[0].bytes, (std::vector<uint8_t> { 0xb0, 64, 0 }));
    EXPECT_EQ (h.events[1].bytes, (std::vector<uint8_t> { 0x90, 81, 102 }));
    EXPECT_EQ (h.events[2].bytes, noteOn (72, 90, 3));
    // Then step 0 of the pattern for the strip pressed by C3: chord 60 64 67 72 and bass 36.
    EXPECT_EQ (h.events[3].note(), 60);
    for (const auto& e : h.events)
        EXPECT_EQ (e.sample, h.events[0].sample);
}

TEST (Routing, MeterDecaysByNineTenthsOnSilentBlocks)
{
    ProcessorHarness h;
    h.processor.statusBoard().setOutputLevel (1.0f);
    h.block (64);
    EXPECT_FLOAT_EQ (h.processor.getStatus().outputLevel, 0.9f);
    h.block (64);
    EXPECT_FLOAT_EQ (h.processor.getStatus().outputLevel, 0.81f);
}
