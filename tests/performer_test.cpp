#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::testing;

namespace
{
using Message = std::vector<uint8_t>;

std::vector<Message> messagesAt (const ProcessorHarness& h, int64_t sample)
{
    std::vector<Message> result;
    for (const auto& e : h.events)
        if (e.sample == sample)
            result.push_back (e.bytes);
    return result;
}

Message on (int note, int velocity) { return { 0x90, (uint8_t) note, (uint8_t) velocity }; }
Message off (int note) { return { 0x80, (uint8_t) note, 0 }; }

std::vector<Message> concat (std::initializer_list<std::vector<Message>> parts)
{
    std::vector<Message> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

std::vector<Message> chord (int velocity) { return { on (60, velocity), on (64, velocity), on (67, velocity), on (72, velocity) }; }
std::vector<Message> chordOff() { return { off (60), off (64), off (67), off (72) }; }
} // namespace

TEST (Performer, VelocityFromLevelAndHumanize)
{
    struct Case { float level, humanize, r; int velocity; };
    const Case cases[] {
        { 0.8f, 0, 0, 102 },       { 0.78f, 0, 0.5f, 99 },     { 0.86f, 0, 0, 109 },
        { 0.82f * 0.86f, 0, 0, 90 }, { 0.62f, 0, 0, 79 },      { 0.82f * 0.62f, 0, 0, 65 },
        { 0.82f, 0, 0, 104 },      { 0.82f * 0.82f, 0, 0, 85 }, { 0.6f, 0, 0, 76 },
        { 0.82f * 0.6f, 0, 0, 62 }, { 0.74f, 0, 0, 94 },       { 0.82f * 0.74f, 0, 0, 77 },
        { 0.86f, 1, 0, 90 },       { 0.86f, 1, 0.99999994f, 127 }, { 0.001f, 1, 0, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Performer::humanizedVelocity (c.level, c.humanize, c.r), c.velocity)
            << "level " << c.level << " humanize " << c.humanize << " r " << c.r;
}

TEST (Performer, DirectChordAndBassThenReleaseInAscendingOrder)
{
    ProcessorHarness h;
    h.set ("humanize", 0);
    h.block (512, { { 100, noteOn (48, 64) } });
    EXPECT_EQ (messagesAt (h, 100), concat ({ chord (102), { on (36, 99) } }));

    h.events.clear();
    h.block (512, { { 20, noteOff (48) } });
    EXPECT_EQ (messagesAt (h, 512 + 20), (std::vector<Message> { off (36), off (60), off (64), off (67), off (72) }));
    EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
}

TEST (Performer, BassOnlyVariant)
{
    ProcessorHarness h;
    h.set ("humanize", 0);
    h.processor.pushStripEvent (0, 1, true);
    h.block (256);
    EXPECT_EQ (messagesAt (h, 0), (std::vector<Message> { on (36, 99) }));
}

TEST (Performer, BalladBar)
{
    ProcessorHarness h (48000.0, 6000);
    h.set ("humanize", 0);
    h.set ("style", 0);
    h.set ("pattern", 0);  // Ballad
    h.play (96000, 6000, { { 0, noteOn (48, 100) } });

    const auto step = [] (int n) { return (int64_t) n * 6000; };
    EXPECT_EQ (messagesAt (h, step (0)), concat ({ chord (109), { on (36, 104) } }));
    for (int odd = 1; odd < 16; odd += 2)
        EXPECT_TRUE (messagesAt (h, step (odd)).empty()) << odd;
    for (int n : { 2, 6, 10, 14 })
        EXPECT_EQ (messagesAt (h, step (n)), concat ({ chordOff(), chord (65) })) << n;
    for (int n : { 4, 12 })
        EXPECT_EQ (messagesAt (h, step (n)), concat ({ chordOff(), chord (79) })) << n;
    EXPECT_EQ (messagesAt (h, step (8)), concat ({ chordOff(), chord (109), { off (36), on (36, 104) } }));
}

TEST (Performer, BassOnlyPressWithAPatternOnlyReleasesChordNotes)
{
    ProcessorHarness h (48000.0, 6000);
    h.set ("humanize", 0);
    h.set ("style", 0);
    h.set ("pattern", 4);  // Halftime: chord X at 0 and x at 8, arpeggio 3 at 8 and 2 at 12
    h.processor.pushStripEvent (0, 1, true);
    h.play (96000, 6000, {});

    EXPECT_EQ (messagesAt (h, 0), (std::vector<Message> { on (36, 104) }));
    EXPECT_EQ (messagesAt (h, 8 * 6000), (std::vector<Message> { on (72, 94) }));
    EXPECT_EQ (messagesAt (h, 12 * 6000), (std::vector<Message> { off (72), on (67, 94) }));
}

TEST (Performer, ArpeggioDigitBeyondTheChordPlaysItsLastNote)
{
    // Nocturne reaches digit 4; Open voices C as 60 67 76 72, so 4 plays 72, the root an
    // octave up, not the highest note.
    ProcessorHarness h (48000.0, 8000);
    h.set ("humanize", 0);
    h.set ("voicing", 1);
    h.set ("style", 5);
    h.set ("pattern", 1);  // "012343210123", 12 steps of 8000 samples
    h.play (96000, 8000, { { 0, noteOn (48, 100) } });

    const int expected[] { 60, 67, 76, 72, 72, 72, 76, 67, 60, 67, 76, 72 };
    std::vector<int> arpeggio;
    for (const auto& e : h.noteOns())
        if (e.note() != 36)
            arpeggio.push_back (e.note());
    EXPECT_EQ (arpeggio, std::vector<int> (std::begin (expected), std::end (expected)));
}

TEST (Performer, ChordHitRestrikesTheArpeggioNoteWhichTheNextDigitReleases)
{
    // Late Night: chord X at 0, arpeggio 3 (72) at 6, chord x at 10, arpeggio 2 (67) at 12.
    ProcessorHarness h (48000.0, 6000);
    h.set ("humanize", 0);
    h.set ("style", 7);
    h.set ("pattern", 1);
    h.set ("voicing", 0);
    h.play (96000, 6000, { { 0, noteOn (48, 100) } });

    const auto at = [&] (int n) { return messagesAt (h, (int64_t) n * 6000); };
    // 72 was struck by the arpeggio at step 6, so the chord hit at 10 releases and restrikes it.
    const auto step10 = at (10);
    ASSERT_FALSE (step10.empty());
    EXPECT_EQ (step10.front(), off (60));
    // Step 12: the arpeggio releases its last note (72, now held as a chord note) and plays 67,
    // which was sounding as a chord note: a retrigger.
    EXPECT_EQ (at (12), (std::vector<Message> { off (72), off (67), on (67, 94) }));
}

TEST (Performer, WideBassJoinsTheLowChordNoteStruckOnTheSameSample)
{
    // A minor from nothing is the root-position triad 57 60 64; Wide adds 45, the bass root.
    // The bass lands on the chord's own 45 at the same sample: one note, not an on, an off
    // and an on at one instant, which a receiver would drop.
    ProcessorHarness h;
    h.set ("humanize", 0);
    h.set ("voicing", 2);
    h.block (512, { { 0, noteOn (57, 100) } });
    EXPECT_EQ (messagesAt (h, 0), (std::vector<Message> { on (45, 102), on (57, 102), on (60, 102), on (64, 102),
                                                          on (69, 102) }));
    h.block (512, { { 100, noteOff (57) } });
    EXPECT_EQ (messagesAt (h, 512 + 100), (std::vector<Message> { off (45), off (57), off (60), off (64), off (69) }));
}

TEST (Performer, SecondPressWithoutReleaseReplacesTheChord)
{
    ProcessorHarness h;
    h.set ("humanize", 0);
    h.block (512, { { 0, noteOn (48, 100) }, { 200, noteOn (53, 100) } });
    // F after C: 60 65 69 72 and bass 41; everything of C is released first.
    EXPECT_EQ (messagesAt (h, 200), (std::vector<Message> { off (36), off (60), off (64), off (67), off (72),
                                                            on (60, 102), on (65, 102), on (69, 102), on (72, 102),
                                                            on (41, 99) }));

    // The release of C, the strip no longer held, leaves F sounding.
    h.events.clear();
    h.block (512, { { 10, noteOff (48) } });
    EXPECT_TRUE (h.events.empty());
    EXPECT_EQ (h.processor.getStatus().activeStrip, 3);
}

TEST (Performer, NotesModeCellsPlayAloneAndGoWithTheHeldChord)
{
    ProcessorHarness h;
    h.set ("humanize", 0);
    h.processor.pushStripEvent (0, 2, true);  // top cell of C: G5
    h.block (64);
    EXPECT_EQ (messagesAt (h, 0), (std::vector<Message> { on (79, 102) }));
    EXPECT_EQ (h.processor.getStatus().activeStrip, 0);
    EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);

    h.block (64, { { 0, noteOn (53, 100) } });   // hold F
    h.block (64, { { 0, noteOff (53) } });        // its release also ends the cell's note
    EXPECT_FALSE (h.processor.getPerformer().isNoteOn (79));
}

TEST (Performer, BlockSizeDoesNotChangeWhatReachesTheEngine)
{
    // A pattern with swing, played from MIDI with presses and releases off the block grid.
    const std::vector<TimedMessage> performance {
        { 1234, noteOn (48, 100) }, { 30000, noteOn (61, 80) }, { 50001, noteOn (57, 100) },
        { 61000, noteOff (61) }, { 90000, noteOff (48) }, { 99999, noteOff (57) }, { 100500, noteOn (55, 90) },
        { 140000, noteOff (55) } };

    std::vector<TimedMessage> reference;
    for (int blockSize : { 512, 1, 7, 64, 1000, 4096, 8192 })
    {
        ProcessorHarness h (48000.0, blockSize);
        h.set ("humanize", 0);
        h.set ("style", 1);
        h.set ("pattern", 0);  // Neo Soul, swing 0.58
        h.play (150000, blockSize, performance);
        if (reference.empty())
        {
            reference = h.events;
            ASSERT_GT (reference.size(), 20u);
            continue;
        }
        ASSERT_EQ (h.events.size(), reference.size()) << "block " << blockSize;
        for (size_t i = 0; i < reference.size(); ++i)
        {
            EXPECT_EQ (h.events[i].sample, reference[i].sample) << "block " << blockSize << " event " << i;
            EXPECT_EQ (h.events[i].bytes, reference[i].bytes) << "block " << blockSize << " event " << i;
        }
    }
}

//==============================================================================
// Coloured chords, straight through the performer.
namespace
{
struct NoteRecorder final : NoteSink
{
    std::vector<Message> messages;
    bool addMessage (uint8_t status, uint8_t data1, uint8_t data2, int) override
    {
        messages.push_back ({ status, data1, data2 });
        return true;
    }
    std::vector<int> ons() const
    {
        std::vector<int> notes;
        for (const auto& m : messages)
            if (m[0] == 0x90)
                notes.push_back (m[1]);
        return notes;
    }
};
} // namespace

TEST (Performer, ArpeggioDigitsWalkTheFourTonesOfAColouredChord)
{
    // Smooth Cmaj7 from nothing is B C E G: digits 0 to 3 climb through all four tones, and a
    // digit past the last tone stays on the top one.
    const StylePattern arpeggio { "Walk", "test", 16, "................", "................", "0123456789......", 0.0f };
    NoteRecorder sink;
    Performer performer;
    StripContext context { sink, true, { 0, false }, 0, 0.0f, ChordColour::seventh };
    performer.triggerStrip (context, 0, 0, true, 0);
    sink.messages.clear();
    for (int step = 0; step < 6; ++step)
        performer.performStep (sink, arpeggio, step, 0.0f, 100 * step);
    EXPECT_EQ (sink.ons(), (std::vector<int> { 59, 60, 64, 67, 67, 67 }));
}

TEST (Performer, ChangingColourKeepsTheSharedTonesAndEndsTheRest)
{
    // G held plain (B D G B), then coloured 7 (G B D F): the shared tones keep sounding,
    // the rest end and the new ones sound; let go, everything ends.
    NoteRecorder sink;
    Performer performer;
    StripContext context { sink, false, { 0, false }, 0, 0.0f, ChordColour::plain };
    performer.triggerStrip (context, 4, 0, true, 0);
    EXPECT_EQ (sink.ons(), (std::vector<int> { 59, 62, 67, 71, 43 }));

    sink.messages.clear();
    context.colour = ChordColour::seventh;
    performer.recolourHeldChord (context, 100);
    EXPECT_EQ (sink.messages, (std::vector<Message> { off (71), on (65, 102) }));
    EXPECT_EQ (performer.getHeldColour(), ChordColour::seventh);

    sink.messages.clear();
    performer.recolourHeldChord (context, 150);  // the same colour again changes nothing
    EXPECT_TRUE (sink.messages.empty());

    performer.triggerStrip (context, 4, 0, false, 200);
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (performer.isNoteOn (note)) << note;
    EXPECT_EQ (performer.getHeldColour(), ChordColour::plain);
}
