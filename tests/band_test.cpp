// The band that plays on: the chord memory ("hold"), the synchronised start, and the intro,
// fill and ending of every genre, driven as a host and a keyboard drive them.

#include "ProcessorHarness.h"
#include "harmony/Arranger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

using namespace tessarel;
using namespace tessarel::testing;

namespace
{
// At 48 kHz and the own clock's 120 bpm a quarter note is 24000 samples: a sixteenth step
// 6000, a bar 96000.
constexpr int64_t step = 6000, bar = 96000, quarter = 24000;
constexpr int pop = 0, ballad = 0, anthem = 1;
constexpr int stripC = 48, stripG = 55;  // the strip keys of C and G in C major
constexpr int introButton = 80, fillButton = 81, endingButton = 82;

std::vector<uint8_t> controller (int number, int value, int channel = 1)
{
    return { (uint8_t) (0xb0 | (channel - 1)), (uint8_t) number, (uint8_t) value };
}

const StyleGenre& genre (int g) { return getStyleTable().genres[(size_t) g]; }

std::vector<int64_t> onsets (const ProcessorHarness& h, int note, int64_t from = 0)
{
    std::vector<int64_t> times;
    for (const auto& e : h.noteOns())
        if (e.note() == note && e.sample >= from)
            times.push_back (e.sample);
    return times;
}

std::vector<int64_t> offsets (const ProcessorHarness& h, int note, int64_t from = 0)
{
    std::vector<int64_t> times;
    for (const auto& e : h.events)
        if (e.note() == note && (e.isNoteOff() || (e.bytes.size() == 3 && (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] == 0))
            && e.sample >= from)
            times.push_back (e.sample);
    return times;
}

// Where a line of the table strikes ("X" or "x" in a chord or bass line), for steps
// [from, to) of a bar (or of a longer section) that starts at `start`, on a straight grid.
void addHits (std::vector<int64_t>& times, const char* line, int64_t start, int from, int to, const char* hits = "Xx")
{
    for (int i = from; i < to; ++i)
        if (std::strchr (hits, line[i]) != nullptr)
            times.push_back (start + i * step);
}

// Notes sounding at the end of what was played: on by the last note-on, not ended since.
std::set<int> soundingNotes (const ProcessorHarness& h)
{
    std::set<int> on;
    for (const auto& e : h.events)
    {
        if (e.isNoteOn())
            on.insert (e.note());
        else if (e.bytes.size() == 3 && ((e.bytes[0] & 0xf0) == 0x80 || (e.bytes[0] & 0xf0) == 0x90))
            on.erase (e.note());
    }
    return on;
}

struct Band : ProcessorHarness
{
    explicit Band (bool hold = true, int style = pop, int pattern = ballad, int blockSize = 480)
        : ProcessorHarness (48000.0, blockSize)
    {
        set ("humanize", 0);
        set ("style", (float) style);
        set ("pattern", (float) pattern);
        set ("hold", hold ? 1.0f : 0.0f);
    }
};
} // namespace

//==============================================================================
TEST (ChordMemory, TheBandPlaysOnAfterTheHandLetsGoAndTakesANewChordAtItsNextHit)
{
    Band h;
    const auto& line = genre (pop).patterns[ballad];
    // C held for a quarter note, let go; G pressed in the middle of the second step of bar 5.
    const int64_t gAt = 4 * bar + step + 2500;
    h.play (6 * bar, 480, { { 0, noteOn (stripC) }, { quarter, noteOff (stripC) }, { gAt, noteOn (stripG) } });

    // Four bars untouched: the Ballad's chord hits and bass notes, bar after bar.
    std::vector<int64_t> chordHits, bassHits;
    for (int b = 0; b < 4; ++b)
    {
        addHits (chordHits, line.chordLine, b * bar, 0, 16);
        addHits (bassHits, line.bassLine, b * bar, 0, 16);
    }
    addHits (chordHits, line.chordLine, 4 * bar, 0, 2);  // bar 5 up to the press
    addHits (bassHits, line.bassLine, 4 * bar, 0, 2);
    EXPECT_EQ (onsets (h, 60), chordHits);
    EXPECT_EQ (onsets (h, 36), bassHits);
    EXPECT_EQ (h.processor.getStatus().activeStrip, 4);

    // G takes over at the next chord hit (step 2), on the bar's grid: the bar is not restarted.
    const int64_t nextHit = 4 * bar + 2 * step;
    std::set<int> struck;
    for (const auto& e : h.noteOns())
        if (e.sample >= gAt)
        {
            EXPECT_GE (e.sample, nextHit) << "note " << e.note() << " struck before the next hit";
            EXPECT_EQ ((e.sample - 4 * bar) % (2 * step), 0) << "note " << e.note() << " off the bar's grid";
            struck.insert (e.note());
        }
    for (int note : struck)
        EXPECT_TRUE (note % 12 == 7 || note % 12 == 11 || note % 12 == 2) << "note " << note << " is not in G";
    // The C chord's own tones end at that hit; its bass at the next bass note (step 8).
    for (int note : { 60, 64, 72 })
        EXPECT_EQ (offsets (h, note, gAt), (std::vector<int64_t> { nextHit })) << note;
    EXPECT_EQ (offsets (h, 36, gAt), (std::vector<int64_t> { 4 * bar + 8 * step }));
    EXPECT_EQ (onsets (h, 43, gAt), (std::vector<int64_t> { 4 * bar + 8 * step, 5 * bar, 5 * bar + 8 * step }));

    // A panic stops the band and empties its memory.
    const auto panicAt = h.position() + 100;
    EXPECT_FALSE (soundingNotes (h).empty());
    h.play (bar, 480, { { 100, controller (123, 0) } });
    EXPECT_TRUE (onsets (h, 43, panicAt).empty());
    EXPECT_TRUE (soundingNotes (h).empty());
    EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
    EXPECT_FALSE (h.processor.getPerformer().hasChord());
}

TEST (ChordMemory, WithoutHoldEveryPressRestartsTheBarAndTheReleaseStopsTheBand)
{
    Band h (false);
    const int64_t gAt = bar + step + 2500;
    h.play (3 * bar, 480, { { 0, noteOn (stripC) }, { gAt, noteOn (stripG) }, { gAt + quarter, noteOff (stripG) } });

    // G strikes at once where it is pressed, and the bar starts again there.
    const auto g = onsets (h, 43);
    ASSERT_FALSE (g.empty());
    EXPECT_EQ (g.front(), gAt);
    // Released a quarter later: nothing more sounds.
    for (const auto& e : h.noteOns())
        EXPECT_LE (e.sample, gAt + quarter);
    EXPECT_TRUE (soundingNotes (h).empty());
}

TEST (ChordMemory, WithNoPatternTheChordItselfSustainsUntilTheNextChord)
{
    Band h (true, pop, patternOff);
    h.play (2 * bar, 480, { { 0, noteOn (stripC) }, { quarter, noteOff (stripC) } });
    EXPECT_EQ (soundingNotes (h), (std::set<int> { 36, 60, 64, 67, 72 }));
    EXPECT_EQ (h.processor.getStatus().activeStrip, 0);

    h.play (bar, 480, { { 1000, noteOn (stripG) }, { 2000, noteOff (stripG) } });
    const auto now = soundingNotes (h);
    EXPECT_TRUE (now.count (43));
    for (int note : now)
        EXPECT_TRUE (note % 12 == 7 || note % 12 == 11 || note % 12 == 2) << note;

    // Hold switched off: the chord that no hand holds ends at once.
    h.set ("hold", 0);
    h.play (480, 480);
    EXPECT_TRUE (soundingNotes (h).empty());
    EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
}

TEST (ChordMemory, BypassAndAHostThatStopsEndTheMemory)
{
    {
        Band h;
        h.play (bar, 480, { { 0, noteOn (stripC) }, { 100, noteOff (stripC) } });
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        h.processor.processBlockBypassed (buffer, midi);
        EXPECT_FALSE (h.processor.getPerformer().hasChord());
    }
    {
        Band h;
        FixedTempoTransport host (120.0);
        h.setPlayHead (&host);
        h.play (bar, 480, { { 0, noteOn (stripC) }, { 100, noteOff (stripC) } });
        host.setPlaying (false);
        h.play (bar, 480);
        EXPECT_FALSE (h.processor.getPerformer().hasChord());
        EXPECT_TRUE (soundingNotes (h).empty());
    }
}

//==============================================================================
// The intro starts the bar, hands over to the pattern at its last bar line; the ending
// starts at the next bar line, lands its final chord on a downbeat and stops the band.
TEST (Sections, IntroThenEndingOnTheOwnClock)
{
    Band h;
    const auto& intro = genre (pop).section (Section::intro);
    const auto& ending = genre (pop).section (Section::ending);
    const auto& pattern = genre (pop).patterns[ballad];
    ASSERT_EQ (intro.bars, 2);
    ASSERT_EQ (ending.bars, 2);

    // No chord held: the intro plays on the tonic. Asked for 1000 samples into the song,
    // the ending two and a half beats into the fourth bar after that.
    const int64_t start = 1000;
    const int64_t endingAsked = start + 3 * bar + 5 * quarter / 2;
    h.play (8 * bar, 480, { { start, controller (introButton, 127) }, { start + 10, controller (introButton, 0) },
                            { endingAsked, controller (endingButton, 100, 5) } });

    std::vector<int64_t> hits;
    addHits (hits, intro.chordLine, start, 0, 32);
    addHits (hits, pattern.chordLine, start + 2 * bar, 0, 16);
    addHits (hits, pattern.chordLine, start + 3 * bar, 0, 16);
    addHits (hits, ending.chordLine, start + 4 * bar, 0, 32);
    EXPECT_EQ (onsets (h, 60), hits);

    // The final chord on the ending's last downbeat, and silence from the bar line after it.
    const int64_t lastDownbeat = start + 5 * bar, stop = start + 6 * bar;
    EXPECT_EQ (h.noteOns().back().sample, lastDownbeat);
    for (int note : { 36, 60, 64, 67, 72 })
        EXPECT_EQ (offsets (h, note, lastDownbeat + 1), (std::vector<int64_t> { stop })) << note;
    EXPECT_TRUE (soundingNotes (h).empty());
    EXPECT_FALSE (h.processor.getPerformer().hasChord());
    EXPECT_EQ (h.processor.getStatus().playingSection, -1);
    EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
}

TEST (Sections, IntroThenEndingOnAHostsBarGridAt97Bpm)
{
    Band h;
    const double bpm = 97.0, startPpq = 1.3;
    FixedTempoTransport host (bpm, startPpq);
    h.setPlayHead (&host);
    const double samplesPerQuarter = 48000.0 * 60.0 / bpm;
    const auto sampleOf = [&] (double ppq) { return (int64_t) std::floor ((ppq - startPpq) * samplesPerQuarter + 0.5); };
    const auto& intro = genre (pop).section (Section::intro);
    const auto& ending = genre (pop).section (Section::ending);

    // C held briefly in the first bar: the intro waits for the host's bar line at 4.0, plays
    // two bars, and the pattern takes over at 12.0; the ending, asked at 14.5, starts at 16.0.
    const auto introAsked = sampleOf (2.0), endingAsked = sampleOf (14.5);
    h.play (sampleOf (30.0), 512, { { introAsked, controller (introButton, 127) }, { introAsked + 100, noteOn (stripC) },
                                    { introAsked + 200, noteOff (stripC) }, { endingAsked, controller (endingButton, 127) } });

    const auto notes = h.noteOns();
    ASSERT_FALSE (notes.empty());
    // Within a sample of the exact time: the host states its position as a float.
    EXPECT_NEAR ((double) notes.front().sample, (double) sampleOf (4.0), 1.0);
    std::vector<int64_t> introHits;
    for (int i = 0; i < 32; ++i)
        if (intro.chordLine[i] == 'X' || intro.chordLine[i] == 'x')
            introHits.push_back (sampleOf (4.0 + i * 0.25));
    const auto played = onsets (h, 60);
    ASSERT_GE (played.size(), introHits.size());
    for (size_t i = 0; i < introHits.size(); ++i)
        EXPECT_NEAR ((double) played[i], (double) introHits[i], 1.0) << i;
    // The pattern from the bar line at 12.0: Ballad's first hit there.
    EXPECT_EQ (std::count_if (played.begin(), played.end(), [&] (int64_t t) { return std::abs (t - sampleOf (12.0)) <= 1; }), 1);

    // The ending's first hit at 16.0, its final chord on the downbeat at 20.0; nothing after
    // it, silence at 24.0.
    EXPECT_NEAR ((double) notes.back().sample, (double) sampleOf (20.0), 1.0);
    EXPECT_EQ (std::count_if (played.begin(), played.end(), [&] (int64_t t) { return std::abs (t - sampleOf (16.0)) <= 1; }), 1);
    EXPECT_EQ (ending.chordLine[0], 'X');
    EXPECT_EQ (ending.chordLine[16], 'X');
    for (int note : { 36, 60 })
    {
        const auto offs = offsets (h, note, sampleOf (20.0) + 1);
        ASSERT_FALSE (offs.empty()) << note;
        EXPECT_NEAR ((double) offs.back(), (double) sampleOf (24.0), 1.0) << note;
    }
    EXPECT_TRUE (soundingNotes (h).empty());
    EXPECT_FALSE (h.processor.getPerformer().hasChord());
}

TEST (Sections, AFillOnBeatThreeReplacesBeatsThreeAndFourOnly)
{
    Band h;
    const auto& fill = genre (pop).section (Section::fill);
    const auto& pattern = genre (pop).patterns[ballad];
    h.play (3 * bar, 480, { { 0, noteOn (stripC) }, { bar + 2 * quarter, controller (fillButton, 127, 16) } });

    std::vector<int64_t> chord, bass;
    addHits (chord, pattern.chordLine, 0, 0, 16);
    addHits (chord, pattern.chordLine, bar, 0, 8);
    addHits (chord, fill.chordLine, bar, 8, 16);
    addHits (chord, pattern.chordLine, 2 * bar, 0, 16);
    addHits (bass, pattern.bassLine, 0, 0, 16);
    addHits (bass, pattern.bassLine, bar, 0, 8);
    addHits (bass, fill.bassLine, bar, 8, 16);
    addHits (bass, pattern.bassLine, 2 * bar, 0, 16);
    EXPECT_EQ (onsets (h, 60), chord);
    EXPECT_EQ (onsets (h, 36), bass);
    EXPECT_EQ (h.processor.getStatus().playingSection, -1);
}

TEST (Sections, ANewCardOnBeatTwoPlaysAFillToTheBarLineThenTheNewCard)
{
    Band h;
    const auto& fill = genre (pop).section (Section::fill);
    const auto& before = genre (pop).patterns[ballad];
    const auto& after = genre (pop).patterns[anthem];
    h.automate ("pattern", (float) anthem, bar + quarter);
    h.play (3 * bar, 480, { { 0, noteOn (stripC) } });

    std::vector<int64_t> bass;
    addHits (bass, before.bassLine, 0, 0, 16);
    addHits (bass, before.bassLine, bar, 0, 4);
    addHits (bass, fill.bassLine, bar, 4, 16);
    addHits (bass, after.bassLine, 2 * bar, 0, 16);
    EXPECT_EQ (onsets (h, 36), bass);
    std::vector<int64_t> chord;
    addHits (chord, before.chordLine, 0, 0, 16);
    addHits (chord, before.chordLine, bar, 0, 4);
    addHits (chord, fill.chordLine, bar, 4, 16);
    addHits (chord, after.chordLine, 2 * bar, 0, 16);
    EXPECT_EQ (onsets (h, 60), chord);
}

TEST (Sections, ASectionAskedWhileAnotherWaitsTakesItsPlace)
{
    Band h;
    FixedTempoTransport host (120.0, 0.5);
    h.setPlayHead (&host);
    h.play (480, 480, { { 0, controller (introButton, 127) } });
    EXPECT_EQ (h.processor.getStatus().queuedSection, (int) Section::intro);
    EXPECT_EQ (h.processor.getStatus().playingSection, -1);

    h.processor.requestSection (Section::ending);
    h.play (480, 480);
    EXPECT_EQ (h.processor.getStatus().queuedSection, (int) Section::ending);

    // At the bar line (quarter note 4.0) the ending plays, on the tonic, and nothing waits.
    h.play (4 * quarter, 480);
    EXPECT_EQ (h.processor.getStatus().playingSection, (int) Section::ending);
    EXPECT_EQ (h.processor.getStatus().queuedSection, -1);
    const auto first = onsets (h, 60);
    ASSERT_FALSE (first.empty());
    EXPECT_EQ (first.front(), (int64_t) (3.5 * quarter));
}

TEST (Sections, AFillWithTheBandSilentAndAnEndingWithNoChord)
{
    // Nothing to fill: the fill is not even queued.
    Band h;
    h.play (bar, 480, { { 0, controller (fillButton, 127) } });
    EXPECT_TRUE (h.noteOns().empty());
    EXPECT_EQ (h.processor.getStatus().queuedSection, -1);

    // An ending with no chord plays its cadence on the tonic, from here, and stops.
    h.events.clear();
    const int64_t at = h.position() + 700;
    const auto& ending = genre (pop).section (Section::ending);
    h.play (3 * bar, 480, { { 700, controller (endingButton, 127) } });
    std::vector<int64_t> hits;
    addHits (hits, ending.chordLine, at, 0, 32);
    EXPECT_EQ (onsets (h, 60), hits);
    EXPECT_TRUE (soundingNotes (h).empty());
    EXPECT_FALSE (h.processor.getPerformer().hasChord());
}

TEST (Sections, HostSwitchesAndTheWindowAskToo)
{
    // The host's fill switch turned on in the middle of a bar starts the fill there.
    Band h;
    const auto& fill = genre (pop).section (Section::fill);
    h.automate ("fill", 1.0f, 12 * step);
    h.play (2 * bar, 480, { { 0, noteOn (stripC) } });
    std::vector<int64_t> bass;
    addHits (bass, genre (pop).patterns[ballad].bassLine, 0, 0, 12);
    addHits (bass, fill.bassLine, 0, 12, 16);
    addHits (bass, genre (pop).patterns[ballad].bassLine, bar, 0, 16);
    EXPECT_EQ (onsets (h, 36), bass);

    // Left on, it asks nothing more; off and on again, it asks again.
    h.events.clear();
    h.play (bar, 480);
    EXPECT_EQ (h.processor.getStatus().playingSection, -1);
    h.set ("fill", 0);
    h.play (480, 480);
    h.set ("fill", 1);
    h.play (480, 480);
    EXPECT_EQ (h.processor.getStatus().playingSection, (int) Section::fill);
}

// The same song at block sizes 1, 64, 512 and 4096 (and a cycle of odd ones): the same events
// at the same samples. Sections start on bar lines and at the sample a section button falls
// on, whatever the blocks.
TEST (Sections, TheSameEventsAtEveryBlockSize)
{
    const std::vector<TimedMessage> song {
        { 300, controller (introButton, 127, 3) },
        { 2 * bar + 5 * step + 77, noteOn (stripG) },
        { 2 * bar + 7 * step, noteOff (stripG) },
        { 3 * bar + 9 * step + 13, controller (fillButton, 127) },
        { 4 * bar + 3 * step, noteOn (stripC + 5) },  // the F strip, held across the ending
        { 5 * bar + 2 * step + 1, controller (endingButton, 64) },
        { 5 * bar + 3 * step + 1, controller (fillButton, 127) },
        { 6 * bar, noteOff (stripC + 5) },
    };
    const auto render = [&] (const std::vector<int>& blocks)
    {
        Band h (true, 3, 0, 4096);  // Jazz, Comping: swung
        h.play (9 * bar, blocks, song);
        return h.events;
    };
    const auto reference = render ({ 512 });
    ASSERT_GT (reference.size(), 50u);
    for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 64 }, { 4096 }, { 333, 1, 4096, 0, 97 } })
    {
        const auto events = render (blocks);
        ASSERT_EQ (events.size(), reference.size()) << "blocks of " << blocks.front();
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ (events[i].sample, reference[i].sample) << "event " << i << ", blocks of " << blocks.front();
            EXPECT_EQ (events[i].bytes, reference[i].bytes) << "event " << i << ", blocks of " << blocks.front();
        }
    }
}

//==============================================================================
// Every genre has its three sections, in the patterns' grammar, of the lengths a song needs;
// every ending lands a final chord on the downbeat of its last bar and holds it.
TEST (Sections, EveryGenreHasAnIntroAFillAndAnEnding)
{
    for (const auto& g : getStyleTable().genres)
        for (int s = 0; s < numSections; ++s)
        {
            const auto& section = g.section ((Section) s);
            const auto where = std::string (g.name) + " " + sectionName ((Section) s);
            ASSERT_NE (section.name, nullptr) << where;
            EXPECT_STREQ (section.name, sectionName ((Section) s)) << where;
            EXPECT_TRUE (section.steps == 16 || section.steps == 12) << where;
            EXPECT_GE (section.bars, 1) << where;
            EXPECT_LE (section.bars, (Section) s == Section::fill ? 1 : 2) << where;
            const int length = section.steps * section.bars;
            for (const char* line : { section.chordLine, section.bassLine, section.arpLine })
                EXPECT_EQ ((int) std::strlen (line), length) << where << ": " << line;
            for (int i = 0; i < length; ++i)
            {
                EXPECT_NE (std::strchr ("Xx.-", section.chordLine[i]), nullptr) << where;
                EXPECT_NE (std::strchr ("Xxo5.-", section.bassLine[i]), nullptr) << where;
                EXPECT_NE (std::strchr (".0123456789", section.arpLine[i]), nullptr) << where;
            }
            if ((Section) s == Section::ending)
            {
                const int last = length - section.steps;
                EXPECT_EQ (section.chordLine[last], 'X') << where;
                EXPECT_EQ (section.bassLine[last], 'X') << where;
                for (int i = last + 1; i < length; ++i)
                    EXPECT_TRUE (section.chordLine[i] == '-' && section.bassLine[i] == '-') << where << " step " << i;
            }
        }
}

//==============================================================================
// The arranger on its own: requests and bar lines in, outcomes out.
TEST (Arranger, RequestsAndBarLines)
{
    const auto& g = genre (pop);
    {
        Arranger a;  // a fill needs a playing band
        EXPECT_EQ (a.ask (Section::fill, g, false, true, 0).started, Arranger::none);
        EXPECT_FALSE (a.isActive());
    }
    {
        Arranger a;  // on the own clock a silent band starts the bar with the intro: bar 0
        const auto o = a.ask (Section::intro, g, false, true, 7);
        EXPECT_TRUE (o.startBarNow);
        EXPECT_EQ (o.started, (int) Section::intro);
        EXPECT_FALSE (a.barLine (0).handedOver);  // the line it started on
        EXPECT_FALSE (a.barLine (1).handedOver);
        EXPECT_TRUE (a.barLine (2).handedOver);   // two bars
        EXPECT_FALSE (a.isActive());
    }
    {
        Arranger a;  // with a host, it waits for the bar line
        EXPECT_EQ (a.ask (Section::ending, g, false, false, 3).started, Arranger::none);
        EXPECT_EQ (a.queuedSection(), (int) Section::ending);
        const auto o = a.barLine (4);
        EXPECT_EQ (o.started, (int) Section::ending);
        EXPECT_FALSE (a.barLine (5).stopBand);
        EXPECT_TRUE (a.barLine (6).stopBand);
    }
    {
        Arranger a;  // a fill during a section waits for its end; an ending then drops it
        a.ask (Section::ending, g, true, true, 0);
        a.barLine (1);
        EXPECT_EQ (a.playingSection(), (int) Section::ending);
        a.ask (Section::fill, g, true, true, 1);
        EXPECT_EQ (a.queuedSection(), (int) Section::fill);
        EXPECT_EQ (a.barLine (2).started, Arranger::none);
        const auto o = a.barLine (3);
        EXPECT_TRUE (o.stopBand);
        EXPECT_EQ (o.started, Arranger::none);
        EXPECT_FALSE (a.isActive());
    }
    {
        Arranger a;  // the card changes: a fill at once, unless a section is in hand
        EXPECT_EQ (a.cardChanged (g, 5).started, (int) Section::fill);
        EXPECT_EQ (a.cardChanged (g, 5).started, Arranger::none);
        EXPECT_TRUE (a.barLine (6).handedOver);
    }
}

//==============================================================================
// The take marks where each section starts, with a marker meta-event of its name.
TEST (Sections, TheTakeMarksEachSectionWhereItStarts)
{
    Band h;
    h.installEngine();
    const int64_t start = 2000;
    h.play (7 * bar, 480, { { start, controller (introButton, 127) }, { start + 2 * bar + 100, controller (fillButton, 127) },
                            { start + 3 * bar + 5, controller (endingButton, 127) } });

    const auto file = h.processor.currentTake().toMidiFile();
    ASSERT_EQ (file.getNumTracks(), 1);
    std::vector<std::pair<juce::String, double>> markers;
    for (const auto* e : *file.getTrack (0))
        if (e->message.isTextMetaEvent() && e->message.getMetaEventType() == 6)
            markers.push_back ({ e->message.getTextFromTextMetaEvent(), e->message.getTimeStamp() });

    // At 120 bpm from the take's first note, the intro: 960 ticks a quarter note, 3840 a bar.
    const double fillTick = (2.0 * bar + 100) / quarter * 960.0;
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_EQ (markers[0], (std::pair<juce::String, double> { "Intro", 0.0 }));
    EXPECT_EQ (markers[1].first, "Fill");
    EXPECT_NEAR (markers[1].second, fillTick, 1.0);
    EXPECT_EQ (markers[2], (std::pair<juce::String, double> { "Ending", 4 * 3840.0 }));
}

TEST (Sections, AMarkersTextIsCutOnACharacterBoundary)
{
    struct Case { const char* text; const char* kept; };
    const Case cases[] {
        { "Intro", "Intro" },
        { "abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvw" },      // 23 bytes: all of it
        { "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvw" },     // one too many
        { "abcdefghijklmnopqrstuv\xc2\xb7", "abcdefghijklmnopqrstuv" },  // a middle dot that would be cut in two
        { "abcdefghijklmnopqrstu\xc2\xb7", "abcdefghijklmnopqrstu\xc2\xb7" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        CapturedEvent e;
        e.text.fill ('#');
        e.setText (c.text);
        EXPECT_STREQ (e.text.data(), c.kept) << c.text;
    }
}
