// The chord zone from end to end: keys below the split played on a keyboard, what the band
// then sends to the piano, the MIDI output and the take, and what the window reads out.

#include "ProcessorHarness.h"
#include "harmony/ChordRecogniser.h"
#include "instrument/Capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace tessarel;
using namespace tessarel::testing;

namespace
{
const std::string flat = "\xe2\x99\xad";
constexpr int keyboardChannel = 2;  // the band plays on channel 1: anything on 2 is the keys' own
constexpr int blockSize = 512;

struct FingeredHarness : ProcessorHarness
{
    FingeredHarness()
    {
        installEngine();
        set ("humanize", 0);
        set ("chordInput", 1);
    }

    // Plays the keys together at the start of a block, then enough blocks for the chord to
    // settle and sound.
    void hold (std::initializer_list<int> keys, int blocks = 8)
    {
        std::vector<TimedMessage> on;
        for (int k : keys)
            on.push_back ({ 0, noteOn (k, 100, keyboardChannel) });
        block (blockSize, on);
        for (int b = 1; b < blocks; ++b)
            block (blockSize);
    }
    void letGo (std::initializer_list<int> keys, int blocks = 8)
    {
        std::vector<TimedMessage> off;
        for (int k : keys)
            off.push_back ({ 0, noteOff (k, keyboardChannel) });
        block (blockSize, off);
        for (int b = 1; b < blocks; ++b)
            block (blockSize);
    }

    // What the band struck from `from` on: notes on channel 1.
    std::vector<TimedMessage> bandNoteOns (size_t from = 0) const
    {
        std::vector<TimedMessage> ons;
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].isNoteOn() && (events[i].bytes[0] & 0x0f) == 0)
                ons.push_back (events[i]);
        return ons;
    }
    bool keyboardReachedThePiano (int note) const
    {
        return std::any_of (events.begin(), events.end(), [note] (const TimedMessage& e)
                            { return e.isNoteOn() && e.note() == note && (e.bytes[0] & 0x0f) == keyboardChannel - 1; });
    }
    std::string readout() const
    {
        const auto s = processor.getStatus();
        const Key key { (int) get ("key"), get ("minor") > 0.5f };
        const auto chord = FingeredChord::unpack (s.fingeredChord);
        return fingeredChordName (chord, key) + " " + fingeredNumeral (chord, key);
    }
};

// The pitch classes of the note-ons among the messages, from a note up.
std::set<int> pitchClassesOf (const std::vector<TimedMessage>& messages, int above = 0)
{
    std::set<int> pcs;
    for (const auto& m : messages)
        if (m.isNoteOn() && m.note() >= above)
            pcs.insert (m.note() % 12);
    return pcs;
}

int lowestOf (const std::vector<TimedMessage>& notes)
{
    int lowest = 128;
    for (const auto& n : notes)
        lowest = std::min (lowest, n.note());
    return lowest;
}
} // namespace

// In C major, split at F♯3: each chord the hand plays is the chord the band plays, its bass
// the hand's bass, read out by name and numeral; the hand's keys never sound themselves.
TEST (FingeredChords, TheBandPlaysTheChordTheLeftHandHolds)
{
    struct Case
    {
        std::initializer_list<int> keys;
        std::set<int> tones;  // pitch classes of the chord above the bass
        int bass;
        std::string readout;
        int split = 54;
    };
    const Case cases[] {
        { { 40, 43, 48 }, { 0, 4, 7 }, 40, "C/E I" },                  // E2 G2 C3
        // A2 C3 E3 G3: G3 lies above F♯3, so the split moves up a key for it.
        { { 45, 48, 52, 55 }, { 9, 0, 4, 7 }, 45, "Am7 vi7", 55 },
        { { 43, 47, 50, 53 }, { 7, 11, 2, 5 }, 43, "G7 V7" },          // G2 B2 D3 F3
        { { 44, 48, 51 }, { 8, 0, 3 }, 44, "A" + flat + " " + flat + "VI" },  // A♭2 C3 E♭3
        { { 41, 44, 48 }, { 5, 8, 0 }, 41, "Fm iv" },                  // F2 A♭2 C3
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.readout);
        FingeredHarness h;
        h.set ("split", (float) c.split);
        h.hold (c.keys);
        const auto ons = h.bandNoteOns();
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (lowestOf (ons), c.bass);
        EXPECT_EQ (pitchClassesOf (ons, 52), c.tones);  // the voiced chord, E3 and up
        EXPECT_EQ (h.readout(), c.readout);
        for (int k : c.keys)
            EXPECT_FALSE (h.keyboardReachedThePiano (k)) << k;

        // The chord sounds once the hand has landed, some 30 ms after its first key.
        const auto settle = (int64_t) (0.03 * 48000.0);
        for (const auto& n : ons)
            EXPECT_NEAR ((double) n.sample, (double) settle, 2.0);

        // The band's notes go out on the MIDI output too, and into the take.
        EXPECT_EQ (pitchClassesOf (h.output), pitchClassesOf (ons));
        int takeNotes = 0;
        for (const auto& e : h.processor.currentTake().getEvents())
            takeNotes += e.kind == CapturedEvent::Kind::message && (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0;
        EXPECT_EQ (takeNotes, (int) ons.size());

        // Every key let go: the band lets go of everything.
        h.letGo (c.keys);
        EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
        EXPECT_EQ (h.processor.getStatus().fingeredChord, -1);
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE (h.processor.getPerformer().isNoteOn (note)) << note;
    }
}

TEST (FingeredChords, KeysAboveTheSplitPlayThePiano)
{
    FingeredHarness h;
    h.hold ({ 72, 55, 60 });  // C5, and G3 and C4, strip keys above the split
    for (int k : { 72, 55, 60 })
        EXPECT_TRUE (h.keyboardReachedThePiano (k)) << k;
    EXPECT_TRUE (h.bandNoteOns().empty());

    // With the split raised to C4 the same strip keys are the chord zone.
    FingeredHarness raised;
    raised.set ("split", 60);
    raised.hold ({ 55, 60, 72 });
    EXPECT_FALSE (raised.keyboardReachedThePiano (55));
    EXPECT_FALSE (raised.keyboardReachedThePiano (60));
    EXPECT_TRUE (raised.keyboardReachedThePiano (72));
    EXPECT_EQ (raised.readout(), "C/G I");
}

// Strips, the default: the strip zone is as it always was.
TEST (FingeredChords, StripsStayTheDefault)
{
    ProcessorHarness h;
    EXPECT_EQ (h.get ("chordInput"), 0.0f);
    EXPECT_EQ (h.get ("split"), 54.0f);
    h.block (blockSize, { { 0, noteOn (40, 100, keyboardChannel) }, { 0, noteOn (48, 100, keyboardChannel) } });
    EXPECT_EQ (h.processor.getStatus().activeStrip, 0);
    EXPECT_EQ (h.processor.getStatus().fingeredChord, -1);
}

// Keys that land within the settling time make one chord, struck once; a change under the
// hand keeps the shared voices sounding.
TEST (FingeredChords, KeysLandingTogetherRefineOneChord)
{
    FingeredHarness h;
    h.set ("split", 60);
    // A2, then C3 10 ms later, E3 and G3 20 ms later: one Am7.
    h.block (blockSize, { { 0, noteOn (45, 100, keyboardChannel) }, { 480, noteOn (48, 100, keyboardChannel) } });
    h.block (blockSize, { { 448, noteOn (52, 100, keyboardChannel) }, { 449, noteOn (55, 100, keyboardChannel) } });
    for (int b = 0; b < 6; ++b)
        h.block (blockSize);
    const auto ons = h.bandNoteOns();
    EXPECT_EQ (pitchClassesOf (ons, 52), (std::set<int> { 9, 0, 4, 7 }));
    std::set<int64_t> when;
    for (const auto& n : ons)
        when.insert (n.sample);
    EXPECT_EQ (when.size(), 1u);
    EXPECT_EQ (h.readout(), "Am7 vi7");

    // Am7 to Fmaj7 (F2 A2 C3 E3): A, C and E keep sounding, G ends, F comes in.
    const auto before = h.events.size();
    h.letGo ({ 45, 55 }, 1);
    h.hold ({ 41, 57 });
    std::set<int> struck;
    for (const auto& n : h.bandNoteOns (before))
        struck.insert (n.note() % 12);
    EXPECT_EQ (struck.count (9), 0u);
    EXPECT_EQ (struck.count (0), 0u);
    EXPECT_EQ (struck.count (5), 1u);
    EXPECT_EQ (h.readout(), "Fmaj7 IVmaj7");
}

// Pop's "Piano Pop": the pattern's chord hits carry the hand's chord, and its bass line the
// slash bass, walking to the chord's fifth above it.
TEST (FingeredChords, APatternPlaysTheFingeredChordOverItsSlashBass)
{
    FingeredHarness h;
    h.set ("style", 0);
    h.set ("pattern", 2);
    h.hold ({ 40, 43, 48 }, 200);  // C/E for two seconds: a bar at 120 BPM
    const auto ons = h.bandNoteOns();
    ASSERT_FALSE (ons.empty());

    std::set<int> bass, chord;
    for (const auto& n : ons)
        (n.note() < 52 ? bass : chord).insert (n.note());
    EXPECT_EQ (bass, (std::set<int> { 40, 43 }));  // E2 on the beats, G2 on the "5"
    std::set<int> chordPcs;
    for (int n : chord)
        chordPcs.insert (n % 12);
    EXPECT_EQ (chordPcs, (std::set<int> { 0, 4, 7 }));
    // Hits on steps 0, 3, 6, 10 and 12 of the first bar: several strikes of the chord.
    EXPECT_GE (std::count_if (ons.begin(), ons.end(), [] (const TimedMessage& n) { return n.note() % 12 == 0 && n.note() >= 52; }), 5);
}

// A panic ends the chord; the keys' releases that follow change nothing, and the next chord
// plays as new.
TEST (FingeredChords, APanicForgetsTheZone)
{
    FingeredHarness h;
    h.hold ({ 43, 47, 50 });
    h.block (blockSize, { { 0, { 0xb1, 123, 0 } } });
    EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
    h.letGo ({ 43, 47, 50 });
    EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
    const auto before = h.events.size();
    h.hold ({ 45, 48, 52 });
    EXPECT_EQ (pitchClassesOf (h.bandNoteOns (before), 52), (std::set<int> { 9, 0, 4 }));
    EXPECT_EQ (h.readout(), "Am vi");
}

// With hold on, the hand's chord stays when every zone key is up, as a strip's does: the
// band plays on until the next chord, which it takes without ending what both share, or a
// panic.
TEST (FingeredChords, WithHoldTheHandsChordOutlivesTheHand)
{
    FingeredHarness h;
    h.set ("hold", 1);
    h.hold ({ 45, 48, 52 });  // Am
    const auto released = h.events.size();
    h.letGo ({ 45, 48, 52 }, 40);
    for (size_t i = released; i < h.events.size(); ++i)
        EXPECT_FALSE (h.events[i].isNoteOff() && (h.events[i].bytes[0] & 0x0f) == 0) << "the band let go of " << h.events[i].note();
    EXPECT_EQ (h.readout(), "Am vi");

    h.hold ({ 41, 45, 48 });  // F: A and C stay, E ends, F comes
    EXPECT_EQ (h.readout(), "F IV");
    h.block (blockSize, { { 0, { 0xb1, 123, 0 } } });
    EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
    h.letGo ({ 41, 45, 48 });
    EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
}

// The take names every chord the instrument plays where it begins: a fingered chord, a
// strip, and the strip's chord recoloured by a colour key and back, as Marker meta-events.
TEST (FingeredChords, TheTakeMarksEveryChordWithItsName)
{
    FingeredHarness h;
    h.hold ({ 40, 43, 48 });                  // C/E from the zone
    h.letGo ({ 40, 43, 48 });
    h.set ("chordInput", 0);
    h.processor.pushStripEvent (4, 0, true);  // G from the window
    for (int b = 0; b < 4; ++b)
        h.block (blockSize);
    h.block (blockSize, { { 100, noteOn (49, 100, keyboardChannel) } });  // the 7 key: G7
    for (int b = 0; b < 4; ++b)
        h.block (blockSize);
    h.block (blockSize, { { 0, noteOff (49, keyboardChannel) } });
    h.processor.pushStripEvent (4, 0, false);
    for (int b = 0; b < 4; ++b)
        h.block (blockSize);

    const auto file = h.processor.currentTake().toMidiFile();
    ASSERT_EQ (file.getNumTracks(), 1);
    const auto& track = *file.getTrack (0);
    std::vector<std::pair<std::string, double>> markers;
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        if (m.isMetaEvent() && m.getMetaEventType() == 0x06)
            markers.push_back ({ m.getTextFromTextMetaEvent().toStdString(), m.getTimeStamp() });
    }
    std::string names;
    for (const auto& marker : markers)
        names += marker.first + "|";
    // Letting the 7 key go brings the strip's chord back to G: a chord of its own.
    EXPECT_EQ (names, "C/E|G|G7|G|");
    // Each marker stands where its chord's first note does.
    for (const auto& [name, tick] : markers)
    {
        double nextNote = -1.0;
        for (int i = 0; i < track.getNumEvents() && nextNote < 0.0; ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            if (m.isNoteOn() && m.getTimeStamp() >= tick)
                nextNote = m.getTimeStamp();
        }
        EXPECT_NEAR (nextNote, tick, 1.0) << name;
    }
}

// A marker's text is cut to what the event holds, never inside a character.
TEST (FingeredChords, AMarkersTextIsCutOnACharacterBoundary)
{
    CaptureQueue queue;
    const std::string longName = "G" + flat + "maj7" + flat + "9" + flat + flat + flat + flat + flat + "/B" + flat;
    queue.pushMarker (longName.c_str(), {}, 0, 512, 48000.0);
    queue.pushMarker ("Am7", {}, 10, 512, 48000.0);
    std::vector<std::string> texts;
    queue.drain ([&] (const CapturedEvent& e)
    {
        EXPECT_EQ (e.kind, CapturedEvent::Kind::marker);
        texts.push_back (e.text.data());
    });
    ASSERT_EQ (texts.size(), 2u);
    EXPECT_LE (texts[0].size(), 23u);
    EXPECT_EQ (longName.compare (0, texts[0].size(), texts[0]), 0);
    EXPECT_TRUE (juce::String::fromUTF8 (texts[0].c_str()).toStdString() == texts[0]);
    // "G♭maj7♭9" and three more flats make 21 bytes; a fourth flat would end at byte 24.
    EXPECT_EQ (texts[0].size(), 21u);
    EXPECT_EQ (texts[1], "Am7");
}
