/*
 * Checks how colour keys change the chord a strip plays: through the processor in every press and
 * release order, in notes mode and under a running pattern, and on a ColourKeys object alone. The
 * processor tests drive a ProcessorHarness one block at a time, reduce h.output and h.events to
 * the notes they leave sounding, and compare pitch classes, so the octave and the voicing do not
 * matter. In every run the output and what the piano receives must agree, and nothing may sound
 * once all keys are up.
 */
#include "ProcessorHarness.h"
#include "instrument/ColourKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace tessarel;
using namespace tessarel::testing;

namespace
{
// The notes a list of messages leaves sounding: note-ons not yet followed by their note-off.
std::set<int> sounding (const std::vector<TimedMessage>& messages)
{
    // Counts presses per note; a release sets the count to zero rather than lowering it, so one
    // note-off ends every stacked press of that note. A three-byte 0x9n message that isNoteOn did
    // not accept also counts as a release here.
    std::map<int, int> down;
    for (const auto& m : messages)
    {
        if (m.isNoteOn())
            ++down[m.note()];
        else if (m.isNoteOff() || (m.bytes.size() == 3 && (m.bytes[0] & 0xf0) == 0x90))
            down[m.note()] = 0;
    }
    std::set<int> notes;
    for (const auto& [note, count] : down)
        if (count > 0)
            notes.insert (note);
    return notes;
}

// MIDI notes are never negative, so each class lies in 0 to 11; for example 55 gives 7 and 49
// gives 1.
std::set<int> pitchClasses (const std::set<int>& notes)
{
    std::set<int> classes;
    for (int n : notes)
        classes.insert (n % 12);
    return classes;
}

// One step of a press order: the key, whether it goes down or up, and the pitch classes expected
// once that block has played.
struct Key
{
    int note;
    bool down;
    std::set<int> heard; // pitch classes the instrument sounds afterwards (bass included)
};

struct Order
{
    const char* name;
    // Value given to the "colour" parameter before the first key; the last order shows a held key
    // replacing it and the latched colour returning on release.
    float latched;
    std::vector<Key> keys;
};

// G7 is G with F (5) added; Gsus4 has C (0) in place of B (11).
const std::set<int> G { 7, 11, 2 }, G7 { 7, 11, 2, 5 }, Gsus4 { 7, 0, 2 }, none {};
} // namespace

// C major, no pattern: 55 is the G strip, 53 the F strip; 49 seventh, 51 sus4, 58 sixth.
TEST (ColourKeys, EveryPressOrderPlaysTheColourAndLeavesNothingSounding)
{
    // For example, in "colour before strip" pressing 49 alone sounds nothing, 55 then sounds G7,
    // and releasing 55 first ends everything, while in "strip before colour" releasing 49 drops
    // back to plain G.
    const Order orders[] {
        { "colour before strip", 0, { { 49, true, none }, { 55, true, G7 }, { 55, false, none }, { 49, false, none } } },
        { "strip before colour", 0, { { 55, true, G }, { 49, true, G7 }, { 49, false, G }, { 55, false, none } } },
        { "colour released first", 0, { { 49, true, none }, { 55, true, G7 }, { 49, false, G }, { 55, false, none } } },
        { "strip down, colour down, strip up, colour up", 0, { { 55, true, G }, { 49, true, G7 }, { 55, false, none }, { 49, false, none } } },
        { "two colour keys, the last counts", 0, { { 55, true, G }, { 49, true, G7 }, { 51, true, Gsus4 }, { 51, false, G7 }, { 49, false, G }, { 55, false, none } } },
        { "two colour keys let go in press order", 0, { { 49, true, none }, { 51, true, none }, { 55, true, Gsus4 }, { 49, false, Gsus4 }, { 51, false, G }, { 55, false, none } } },
        { "a held key wins over the latch", 4, { { 53, true, { 5, 9, 0, 7 } }, { 58, true, { 5, 9, 0, 2 } }, { 58, false, { 5, 9, 0, 7 } }, { 53, false, none } } },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.name);
        ProcessorHarness h;
        h.set ("humanize", 0);
        h.set ("colour", order.latched);
        for (const auto& key : order.keys)
        {
            // Each key message arrives at sample 17 of its own 256-sample block, and the check
            // follows that block.
            h.block (256, { { 17, key.down ? noteOn (key.note, 90) : noteOff (key.note) } });
            EXPECT_EQ (pitchClasses (sounding (h.output)), key.heard) << key.note << (key.down ? " down" : " up");
            EXPECT_EQ (sounding (h.output), sounding (h.events)); // the piano hears what the output says
        }
        EXPECT_TRUE (sounding (h.events).empty());
        EXPECT_TRUE (sounding (h.output).empty());
    }
}

TEST (ColourKeys, ColourKeysArePianoKeysInNotesModeAndEachReleaseFollowsItsPress)
{
    ProcessorHarness h;
    h.set ("notes", 1);
    // The press is taken in notes mode, so 49 is an ordinary piano note; the switch before its
    // release must not strand it.
    h.block (256, { { 0, noteOn (49, 80) } }); // a piano key now
    EXPECT_EQ (sounding (h.events), (std::set<int> { 49 }));
    h.set ("notes", 0);
    h.block (256, { { 0, noteOff (49) } }); // its release still reaches the piano
    EXPECT_TRUE (sounding (h.events).empty());

    // Pressed as a colour key, let go in notes mode: no piano note, and the colour goes.
    h.block (256, { { 0, noteOn (49, 80) } });
    h.set ("notes", 1);
    // A colour key's release in notes mode still clears the colour: the next 55 sounds plain G,
    // not G7.
    h.block (256, { { 0, noteOff (49) } });
    h.set ("notes", 0);
    h.block (256, { { 0, noteOn (55, 80) } });
    EXPECT_EQ (pitchClasses (sounding (h.output)), G);
    h.block (256, { { 0, noteOff (55) } });
    EXPECT_TRUE (sounding (h.events).empty());
    EXPECT_TRUE (sounding (h.output).empty());
}

TEST (ColourKeys, APatternPlaysTheNewColourAtItsNextHitAndEndsEverything)
{
    ProcessorHarness h;
    h.set ("humanize", 0);
    h.set ("style", 0);
    h.set ("pattern", 0); // Ballad: a chord hit every other eighth
    h.block (256, { { 0, noteOn (55, 90) } });
    // Lets the pattern run so the colour press lands between hits.
    h.play (12000, 256);
    const auto pressedAt = h.position();
    h.block (256, { { 0, noteOn (49, 90) } });
    const auto before = h.output.size();
    h.play (36000, 256);
    // Only the messages from the colour press onwards; the cast is for iterator arithmetic.
    const std::vector<TimedMessage> after (h.output.begin() + (long) before, h.output.end());

    // The seventh waits for the next hit: the first F comes later than the press, struck
    // together with the chord's other tones, and nothing sounds it before then.
    const auto firstF = std::find_if (after.begin(), after.end(), [] (const TimedMessage& m)
                                      { return m.isNoteOn() && m.note() % 12 == 5; });
    ASSERT_NE (firstF, after.end());
    EXPECT_GT (firstF->sample, pressedAt);
    std::set<int> struckWithIt;
    for (const auto& m : after)
        if (m.isNoteOn() && m.sample == firstF->sample)
            struckWithIt.insert (m.note() % 12);
    EXPECT_EQ (struckWithIt, G7);
    // Scans the whole output, before the press as well, for any earlier F.
    for (const auto& m : h.output)
    {
        if (m.sample < firstF->sample)
        {
            EXPECT_FALSE (m.isNoteOn() && m.note() % 12 == 5) << "an F at " << m.sample;
        }
    }
    h.block (256, { { 0, noteOff (55) }, { 1, noteOff (49) } });
    EXPECT_TRUE (sounding (h.events).empty());
    EXPECT_TRUE (sounding (h.output).empty());
}

TEST (ColourKeys, TheLastKeyDownCountsAndTheLatchReturns)
{
    ColourKeys keys;
    // With no colour key down, effective returns the latched colour it is given.
    EXPECT_EQ (keys.effective (ChordColour::add9), ChordColour::add9);
    keys.press (49);
    keys.press (58);
    EXPECT_EQ (keys.effective (ChordColour::plain), ChordColour::sixth);
    keys.press (49); // struck again: it is the last one now
    EXPECT_EQ (keys.effective (ChordColour::plain), ChordColour::seventh);
    EXPECT_TRUE (keys.release (49));
    EXPECT_EQ (keys.effective (ChordColour::plain), ChordColour::sixth);
    // Both return false: 49 is already up, and 60 was never pressed.
    EXPECT_FALSE (keys.release (49));
    EXPECT_FALSE (keys.release (60));
    EXPECT_TRUE (keys.release (58));
    EXPECT_EQ (keys.effective (ChordColour::sus2), ChordColour::sus2);

    // 48 and 61 lie outside the colour keys and map to plain.
    const std::pair<int, ChordColour> map[] { { 49, ChordColour::seventh }, { 51, ChordColour::sus4 }, { 54, ChordColour::sus2 }, { 56, ChordColour::add9 }, { 58, ChordColour::sixth }, { 48, ChordColour::plain }, { 61, ChordColour::plain } };
    for (const auto& [note, colour] : map)
        EXPECT_EQ (ColourKeys::colourOf (note), colour) << note;
}
