// The last take, as the capture control hands it over: where a take begins and ends, how
// long it may grow, and how it is laid out in bars and beats in the MIDI file.

#include "instrument/Capture.h"

#include "CaptureSupport.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace tessarel;

CapturedEvent at (double seconds, std::array<uint8_t, 3> bytes) { return tessarel::testing::capturedAt (seconds, bytes); }
CapturedEvent on (double seconds, int note, int velocity = 100) { return at (seconds, { 0x90, (uint8_t) note, (uint8_t) velocity }); }
CapturedEvent off (double seconds, int note) { return at (seconds, { 0x80, (uint8_t) note, 0 }); }

CapturedEvent onHost (CapturedEvent e, double ppq, double barStart, double bpm, int numerator = 4, int denominator = 4)
{
    e.hostPpq = ppq;
    e.hostBarStart = barStart;
    e.hostBpm = bpm;
    e.timeSigNumerator = (int8_t) numerator;
    e.timeSigDenominator = (int8_t) denominator;
    return e;
}

// (tick, status, note) of every note message in the file, and its tempo.
struct Parsed
{
    std::vector<std::tuple<int, int, int>> notes;
    double secondsPerQuarter = 0.0;
    int numerator = 0, denominator = 0;
};

Parsed parse (const juce::MidiFile& file)
{
    // Written out and read back, as a DAW would read it.
    juce::MemoryOutputStream bytes;
    EXPECT_TRUE (file.writeTo (bytes));
    juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
    juce::MidiFile read;
    EXPECT_TRUE (read.readFrom (in));
    EXPECT_EQ (read.getTimeFormat(), 960);

    Parsed parsed;
    for (int t = 0; t < read.getNumTracks(); ++t)
        for (const auto* holder : *read.getTrack (t))
        {
            const auto& m = holder->message;
            if (m.isTempoMetaEvent())
                parsed.secondsPerQuarter = m.getTempoSecondsPerQuarterNote();
            else if (m.isTimeSignatureMetaEvent())
                m.getTimeSignatureInfo (parsed.numerator, parsed.denominator);
            else if (m.isNoteOnOrOff())
                parsed.notes.emplace_back ((int) m.getTimeStamp(), m.getRawData()[0] & 0xf0, m.getNoteNumber());
        }
    return parsed;
}
} // namespace

TEST (Capture, APauseOfEightSecondsWithNoKeyDownStartsANewTake)
{
    CaptureTake take;
    EXPECT_FALSE (take.hasNotes());
    take.add (at (0.5, { 0xb0, 64, 127 }));  // the pedal before anything is played
    EXPECT_FALSE (take.hasNotes());

    take.add (on (1.0, 60));
    take.add (off (2.0, 60));
    take.add (on (9.9, 62));  // 7.9 s of silence: the same take
    take.add (off (10.0, 62));
    EXPECT_EQ (take.getEvents().size(), 4u);
    EXPECT_EQ (take.getOpening().countInForce(), 1);  // the pedal, as it was at the first note

    // A key held through a long stretch is no pause.
    take.add (on (11.0, 64));
    take.add (on (25.0, 67));
    take.add (off (26.0, 64));
    take.add (off (26.0, 67));
    EXPECT_EQ (take.getEvents().size(), 8u);

    take.add (at (30.0, { 0xb0, 64, 0 }));
    take.add (on (34.0, 65));  // exactly eight seconds after the last key went up
    ASSERT_EQ (take.getEvents().size(), 1u);
    EXPECT_EQ (take.getEvents().front().bytes[1], 65);
    EXPECT_EQ (take.getOpening().countInForce(), 0);  // pedal up: nothing carried over
    EXPECT_TRUE (take.hasNotes());
}

TEST (Capture, ATakeKeepsItsLastTenMinutes)
{
    CaptureTake take;
    for (int i = 0; i < 800; ++i)  // a note every second for 800 s, never a pause
    {
        take.add (on (i, 60 + i % 12));
        take.add (off (i + 0.5, 60 + i % 12));
    }
    const auto& events = take.getEvents();
    EXPECT_GE (events.front().seconds, 799.5 - CaptureTake::longestSeconds);
    EXPECT_LE (events.front().seconds, 800.0 - CaptureTake::longestSeconds);
    EXPECT_EQ (events.back().seconds, 799.5);
    EXPECT_TRUE (take.hasNotes());
}

TEST (Capture, OwnClockTakesStartBarOneAtTheirFirstEventAt120Bpm)
{
    CaptureTake take;
    take.add (on (10.0, 60));
    take.add (on (10.25, 64));   // an eighth note later at 120 bpm: 480 ticks
    take.add (off (11.0, 60));   // two beats after the first: 1920
    take.add (off (12.0, 64));
    const auto parsed = parse (take.toMidiFile());
    EXPECT_DOUBLE_EQ (parsed.secondsPerQuarter, 0.5);
    EXPECT_EQ (parsed.numerator, 4);
    const std::vector<std::tuple<int, int, int>> expected { { 0, 0x90, 60 }, { 480, 0x90, 64 }, { 1920, 0x80, 60 }, { 3840, 0x80, 64 } };
    EXPECT_EQ (parsed.notes, expected);
}

TEST (Capture, HostTakesSitOnTheHostsBarsAndTempo)
{
    // At 90 bpm in 3/4, the first note on beat 2 of the bar that starts at quarter 12.
    CaptureTake take;
    take.add (onHost (on (5.0, 60), 13.0, 12.0, 90.0, 3, 4));
    take.add (onHost (off (5.5, 60), 13.75, 12.0, 90.0, 3, 4));
    take.add (onHost (on (6.0, 67), 14.5, 12.0, 90.0, 3, 4));
    // The host stopped, still at 90 bpm: time runs on at its tempo (1.5 quarters a second).
    auto stopped = off (7.0, 67);
    stopped.hostBpm = 90.0;
    take.add (stopped);
    const auto parsed = parse (take.toMidiFile());
    EXPECT_NEAR (parsed.secondsPerQuarter, 60.0 / 90.0, 1e-6);
    EXPECT_EQ (parsed.numerator, 3);
    EXPECT_EQ (parsed.denominator, 4);
    const std::vector<std::tuple<int, int, int>> expected { { 960, 0x90, 60 }, { 1680, 0x80, 60 }, { 2400, 0x90, 67 }, { 3840, 0x80, 67 } };
    EXPECT_EQ (parsed.notes, expected);
}

TEST (Capture, TheFileWrittenReadsBackToTheSameNotes)
{
    CaptureTake take;
    for (int i = 0; i < 8; ++i)
    {
        take.add (on (i * 0.5, 48 + i, 40 + 10 * i));
        take.add (off (i * 0.5 + 0.4, 48 + i));
    }
    const juce::TemporaryFile temp (".mid");
    ASSERT_TRUE (take.writeTo (temp.getFile()));
    juce::FileInputStream in (temp.getFile());
    juce::MidiFile read;
    ASSERT_TRUE (read.readFrom (in));
    int notes = 0;
    for (int t = 0; t < read.getNumTracks(); ++t)
        for (const auto* holder : *read.getTrack (t))
            if (holder->message.isNoteOn())
            {
                EXPECT_EQ (holder->message.getNoteNumber(), 48 + notes);
                EXPECT_EQ (holder->message.getVelocity(), 40 + 10 * notes);
                EXPECT_EQ ((int) holder->message.getTimeStamp(), notes * 960);
                ++notes;
            }
    EXPECT_EQ (notes, 8);
}

namespace
{
using Bytes = std::array<uint8_t, 3>;

// The channel messages the file holds before its first note, as read back.
std::vector<Bytes> openingOf (const juce::MidiFile& file)
{
    juce::MemoryOutputStream bytes;
    EXPECT_TRUE (file.writeTo (bytes));
    juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
    juce::MidiFile read;
    EXPECT_TRUE (read.readFrom (in));
    std::vector<Bytes> opening;
    for (const auto* holder : *read.getTrack (0))
    {
        const auto& m = holder->message;
        if (m.isNoteOn())
            break;
        if (! m.isMetaEvent())
            opening.push_back ({ m.getRawData()[0], m.getRawData()[1], m.getRawData()[2] });
    }
    return opening;
}
} // namespace

// Whatever shapes the sound when a new take begins opens its file: each pedal at its depth,
// the modulation wheel and the bend, each on its own channel.
TEST (Capture, ANewTakeOpensWithEveryControllerInForce)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> before;
        std::vector<Bytes> opening;
    };
    const std::vector<Case> cases {
        { "half pedal", { { 0xb0, 64, 50 } }, { { 0xb0, 64, 50 } } },
        { "sostenuto, soft pedal and modulation",
          { { 0xb0, 66, 127 }, { 0xb0, 67, 100 }, { 0xb0, 1, 40 } },
          { { 0xb0, 1, 40 }, { 0xb0, 66, 127 }, { 0xb0, 67, 100 } } },
        { "each on its own channel", { { 0xb1, 64, 127 }, { 0xe2, 0x00, 0x60 } }, { { 0xb1, 64, 127 }, { 0xe2, 0x00, 0x60 } } },
        { "back at rest", { { 0xb0, 64, 127 }, { 0xb0, 64, 0 }, { 0xe0, 0x00, 0x40 } }, {} },
        { "all controllers reset", { { 0xb0, 64, 127 }, { 0xb0, 1, 16 }, { 0xb0, 121, 0 } }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureTake take;
        take.add (on (0.0, 60));
        take.add (off (1.0, 60));
        for (const auto& bytes : c.before)
            take.add (at (2.0, bytes));
        take.add (on (10.0, 62));  // nine seconds later: a new take
        take.add (off (11.0, 62));
        ASSERT_EQ (take.getEvents().front().bytes[1], 62);
        EXPECT_EQ (openingOf (take.toMidiFile()), c.opening);
    }
}

// Ten minutes on, the pedal pressed at the start and the wheel moved since still hold.
TEST (Capture, TheTenMinuteLimitKeepsTheControllersInForceAtTheNewStart)
{
    CaptureTake take;
    take.add (at (0.0, { 0xb0, 64, 127 }));
    for (int i = 0; i < 800; ++i)
    {
        if (i == 100)
            take.add (at (i, { 0xb0, 1, 20 }));
        take.add (on (i + 0.25, 60 + i % 12));
        take.add (off (i + 0.5, 60 + i % 12));
    }
    ASSERT_GE (take.getEvents().front().seconds, 799.5 - CaptureTake::longestSeconds);
    EXPECT_EQ (openingOf (take.toMidiFile()), (std::vector<Bytes> { { 0xb0, 1, 20 }, { 0xb0, 64, 127 } }));
}

// What the take keeps, played through the processor as a host plays it.
namespace
{
struct TakeEvents
{
    std::vector<std::array<uint8_t, 3>> messages;  // every channel message of the file, in order
};

TakeEvents eventsOf (const juce::MidiFile& file)
{
    TakeEvents result;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            if (! e->message.isMetaEvent())
            {
                const auto* raw = e->message.getRawData();
                result.messages.push_back ({ raw[0], raw[1], e->message.getRawDataSize() > 2 ? raw[2] : (uint8_t) 0 });
            }
    return result;
}
} // namespace

// A keyboard on channel 2 keeps its pedal on channel 2 in the take, so a player that respects
// channels plays the take as the piano played it.
TEST (Capture, TheKeyboardsPedalStaysOnItsChannel)
{
    tessarel::testing::ProcessorHarness host;
    host.installEngine();
    host.set ("sustain", 0);  // the keyboard's pedal alone
    host.play (48000, 480, { { 100, { 0xb1, 64, 127 } }, { 200, tessarel::testing::noteOn (60, 90, 2) },
                             { 24000, tessarel::testing::noteOff (60, 2) }, { 30000, { 0xb1, 64, 0 } } });
    const auto events = eventsOf (host.processor.currentTake().toMidiFile());
    int pedals = 0;
    for (const auto& m : events.messages)
        if ((m[0] & 0xf0) == 0xb0 && m[1] == 64)
        {
            EXPECT_EQ (m[0], 0xb1);
            ++pedals;
        }
    EXPECT_GE (pedals, 2);
}

// A message with a data byte of 0x80 or more is no message: it neither reaches the take nor
// holds a key down in its book, so a pause still starts a new take.
TEST (Capture, AMalformedMessageNeverReachesTheTake)
{
    tessarel::testing::ProcessorHarness host;
    host.installEngine();
    host.play (48000, 480, { { 100, { 0x90, 0xbc, 0x40 } }, { 200, tessarel::testing::noteOn (62) },
                             { 9000, tessarel::testing::noteOff (62) } });
    host.play (9 * 48000, 480);
    host.play (48000, 480, { { 100, tessarel::testing::noteOn (64) }, { 9000, tessarel::testing::noteOff (64) } });
    const auto events = eventsOf (host.processor.currentTake().toMidiFile());
    std::vector<int> notesOn;
    for (const auto& m : events.messages)
    {
        EXPECT_LT (m[1], 0x80);
        EXPECT_LT (m[2], 0x80);
        if ((m[0] & 0xf0) == 0x90 && m[2] > 0)
            notesOn.push_back (m[1]);
    }
    EXPECT_EQ (notesOn, std::vector<int> { 64 });  // nine seconds of silence: a take of its own
}

// With the sustain toggle on the take opens with the pedal down; it lets it go where it ends,
// so pasted into a song the track's pedal does not stay down for ever after it.
TEST (Capture, ATakeLetsGoOfItsControllersWhereItEnds)
{
    tessarel::testing::ProcessorHarness host;
    host.installEngine();
    host.play (48000, 480, { { 100, { 0xe0, 0, 0x50 } }, { 200, tessarel::testing::noteOn (60) },
                             { 9000, tessarel::testing::noteOff (60) } });
    const auto file = host.processor.currentTake().toMidiFile();
    const auto events = eventsOf (file);
    ASSERT_FALSE (events.messages.empty());
    bool sustainDown = false, bent = false;
    for (const auto& m : events.messages)
    {
        if ((m[0] & 0xf0) == 0xb0 && m[1] == 64)
            sustainDown = m[2] > 0;
        if ((m[0] & 0xf0) == 0xe0)
            bent = (m[1] | (m[2] << 7)) != 8192;
    }
    EXPECT_FALSE (sustainDown);
    EXPECT_FALSE (bent);
    // And it did open under the toggle's pedal.
    EXPECT_TRUE (std::any_of (events.messages.begin(), events.messages.end(),
                              [] (const auto& m) { return (m[0] & 0xf0) == 0xb0 && m[1] == 64 && m[2] == 127; }));
}
