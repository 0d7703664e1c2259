// A take laid out on one time line, whatever the host's transport did while it was played:
// loops, stops and rewinds, tempo and meter changes. Each file is read back as a sequencer
// would read it.

#include "ProcessorHarness.h"
#include "host/OfflinePlayHead.h"
#include "instrument/Capture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tessarel;

constexpr double stopped = std::numeric_limits<double>::quiet_NaN();

// One note message as the engine played it and where the host was then.
struct Played
{
    double seconds;
    bool down;
    int note;
    double ppq = stopped;
    double bpm = 120.0;
    double barStart = stopped;
    int numerator = 4;
};

CapturedEvent toEvent (const Played& p)
{
    CapturedEvent e;
    e.seconds = p.seconds;
    e.hostPpq = p.ppq;
    e.hostBarStart = p.barStart;
    e.hostBpm = p.bpm;
    e.timeSigNumerator = (int8_t) p.numerator;
    e.size = 3;
    e.bytes = { (uint8_t) (p.down ? 0x90 : 0x80), (uint8_t) p.note, (uint8_t) (p.down ? 100 : 0) };
    return e;
}

struct Read
{
    std::vector<std::pair<int, int>> notes;  // (tick, note number), note-ons positive, note-offs negative
    std::vector<std::pair<int, int>> tempos; // (tick, microseconds a quarter)
    std::vector<std::pair<int, int>> meters; // (tick, numerator)
    std::vector<int> lengths;                // ticks, of each note in the order played
};

Read readBack (const juce::MidiFile& file)
{
    juce::MemoryOutputStream bytes;
    EXPECT_TRUE (file.writeTo (bytes));
    juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
    juce::MidiFile midi;
    EXPECT_TRUE (midi.readFrom (in));
    auto track = *midi.getTrack (0);
    track.updateMatchedPairs();

    Read read;
    for (const auto* holder : track)
    {
        const auto& m = holder->message;
        const int tick = (int) m.getTimeStamp();
        if (m.isTempoMetaEvent())
            read.tempos.emplace_back (tick, (int) std::lround (m.getTempoSecondsPerQuarterNote() * 1.0e6));
        else if (m.isTimeSignatureMetaEvent())
        {
            int numerator = 0, denominator = 0;
            m.getTimeSignatureInfo (numerator, denominator);
            read.meters.emplace_back (tick, numerator);
        }
        else if (m.isNoteOnOrOff())
        {
            read.notes.emplace_back (tick, m.isNoteOn() ? m.getNoteNumber() : -m.getNoteNumber());
            if (m.isNoteOn())
                read.lengths.push_back (holder->noteOffObject != nullptr
                                            ? (int) holder->noteOffObject->message.getTimeStamp() - tick
                                            : -1);
        }
    }
    return read;
}

struct Timeline
{
    const char* name;
    std::vector<Played> played;
    std::vector<int> ticks;                  // of each note message, in the order played
    std::vector<std::pair<int, int>> tempos;
    std::vector<std::pair<int, int>> meters;
};
} // namespace

TEST (TakeTimeline, NotesStandInTheOrderPlayedWithTheirLengthsWhateverTheHostDid)
{
    const std::vector<Timeline> timelines {
        // A four-bar loop wraps under a held note: the host's position jumps back, the take
        // goes on in its own seconds from the bar it started in.
        { "loop across a held note",
          { { 7.75, true, 60, 15.5, 120.0, 12.0 }, { 8.25, false, 60, 0.5, 120.0, 0.0 },
            { 8.5, true, 62, 1.0, 120.0, 0.0 }, { 8.75, false, 62, 1.5, 120.0, 0.0 } },
          { 3360, 4320, 4800, 5280 },
          { { 0, 500000 } },
          { { 0, 4 } } },
        // Stopped, rewound to the top and started again, all within the pause a take allows.
        { "stop and rewind",
          { { 4.0, true, 60, 8.0, 120.0, 8.0 }, { 4.5, false, 60, 9.0, 120.0, 8.0 },
            { 6.0, true, 64 }, { 6.25, false, 64 },
            { 10.0, true, 62, 0.0, 120.0, 0.0 }, { 10.5, false, 62, 1.0, 120.0, 0.0 } },
          { 0, 960, 3840, 4320, 11520, 12480 },
          { { 0, 500000 } },
          { { 0, 4 } } },
        // 60 bpm, then 240 on the host's grid, then the host stops: later notes stay later.
        { "tempo change then stop",
          { { 0.0, true, 60, 0.0, 60.0, 0.0 }, { 1.0, false, 60, 1.0, 60.0, 0.0 },
            { 2.0, true, 62, 2.0, 240.0, 0.0 }, { 2.5, false, 62, 4.0, 240.0, 4.0 },
            { 3.0, true, 64, stopped, 240.0 }, { 3.25, false, 64, stopped, 240.0 } },
          { 0, 960, 1920, 3840, 5760, 6720 },
          { { 0, 1000000 }, { 1920, 250000 } },
          { { 0, 4 } } },
        // A bar of 4/4, then 3/4: the meter changes on the bar line.
        { "meter change",
          { { 1.5, true, 60, 3.0, 120.0, 0.0, 4 }, { 1.75, false, 60, 3.5, 120.0, 0.0, 4 },
            { 2.25, true, 62, 4.5, 120.0, 4.0, 3 }, { 2.5, false, 62, 5.0, 120.0, 4.0, 3 } },
          { 2880, 3360, 4320, 4800 },
          { { 0, 500000 } },
          { { 0, 4 }, { 3840, 3 } } },
        // Two notes in the same instant still have a length.
        { "shorter than a tick",
          { { 1.0, true, 60 }, { 1.0001, false, 60 }, { 1.0001, true, 62 }, { 1.5, false, 62 } },
          { 0, 1, 1, 960 },
          { { 0, 500000 } },
          { { 0, 4 } } },
    };

    for (const auto& t : timelines)
    {
        SCOPED_TRACE (t.name);
        CaptureTake take;
        for (const auto& p : t.played)
            take.add (toEvent (p));
        const auto read = readBack (take.toMidiFile());

        std::vector<int> ticks, notes, expectedNotes;
        for (const auto& [tick, note] : read.notes)
        {
            ticks.push_back (tick);
            notes.push_back (note);
        }
        for (const auto& p : t.played)
            expectedNotes.push_back (p.down ? p.note : -p.note);
        EXPECT_EQ (notes, expectedNotes);
        EXPECT_EQ (ticks, t.ticks);
        for (const auto length : read.lengths)
            EXPECT_GT (length, 0);
        EXPECT_EQ (read.tempos, t.tempos);
        EXPECT_EQ (read.meters, t.meters);
    }
}

// A note still held when the take is kept ends with the last thing played.
TEST (TakeTimeline, ANoteStillHeldEndsWithTheTake)
{
    CaptureTake take;
    take.add (toEvent ({ 0.0, true, 60 }));
    take.add (toEvent ({ 0.5, true, 64 }));
    take.add (toEvent ({ 1.0, false, 64 }));
    const auto read = readBack (take.toMidiFile());
    EXPECT_EQ (read.notes, (std::vector<std::pair<int, int>> { { 0, 60 }, { 960, 64 }, { 1920, -64 }, { 1920, -60 } }));
}

// The same through the processor: a host looping from bar 4 back to bar 3 under a held note.
TEST (TakeTimeline, AHostLoopUnderAHeldNoteThroughTheProcessor)
{
    tessarel::testing::ProcessorHarness host;
    host.installEngine();
    FixedTempoTransport transport (120.0, 14.0);
    host.setPlayHead (&transport);

    const int64_t second = 48000;
    bool looped = false;
    host.play (2 * second, 512,
               { { 0, tessarel::testing::noteOn (84) }, { second + second / 2, tessarel::testing::noteOff (84) } },
               [&] (const juce::AudioBuffer<float>&)
               {
                   if (! looped && transport.ppqAt (host.position()) >= 16.0)
                   {
                       transport.locate (12.0);
                       looped = true;
                   }
               });
    ASSERT_TRUE (looped);

    const auto read = readBack (host.processor.currentTake().toMidiFile());
    EXPECT_EQ (read.notes, (std::vector<std::pair<int, int>> { { 1920, 84 }, { 1920 + 2880, -84 } }));
}
