// Scripted whole sessions judged by the session fuzzer's oracle: everything let go at the
// end, the instrument must fall silent, hold no strip or colour, have sent a well-formed MIDI
// output, and hand out takes that read back clean and open with the piano's pedals. The
// sessions that still fail on the instrument as it stands are disabled until it is mended.

#include "SessionScript.h"
#include "testing/SyntheticPiano.h"

#include <gtest/gtest.h>

namespace tessarel
{
namespace
{
using namespace session;

const std::shared_ptr<orevan::Library>& piano()
{
    static const auto library = SyntheticPiano().lasting (0.25).make();
    return library;
}

struct ScriptedSession
{
    const char* name;
    SessionScript script;
};

std::string nameOf (const ::testing::TestParamInfo<ScriptedSession>& info) { return info.param.name; }

class WholeSession : public ::testing::TestWithParam<ScriptedSession>
{
};

TEST_P (WholeSession, EndsSilentAndWellFormed)
{
    const auto& bytes = GetParam().script.bytes;
    const auto faults = playSession (piano(), bytes.data(), bytes.size());
    EXPECT_TRUE (faults.empty()) << faults.front();
}

constexpr int firstCard = 0, secondCard = 1;

INSTANTIATE_TEST_SUITE_P (
    Scripted, WholeSession,
    ::testing::Values (
        ScriptedSession { "StripClickWithPattern",
                          SessionScript().param (Param::pattern, firstCard).click (2, 0, true).wait (150)
                              .click (2, 0, false).wait (50) },
        ScriptedSession { "StripKeyAcrossBarLines",
                          SessionScript().param (Param::pattern, secondCard).host (hostPlays).host (tempo, 140)
                              .down (53).wait (250, 8).up (53) },
        ScriptedSession { "PatternWithHostLoop",
                          SessionScript().at (0, 4).host (hostPlays).host (tempo, 60).param (Param::pattern, secondCard)
                              .click (4, 0, true).wait (200, 5).host (loopBack).wait (200).click (4, 0, false)
                              .host (hostStops) },
        ScriptedSession { "BypassDuringPattern",
                          SessionScript().at (1, 3).param (Param::pattern, firstCard).host (hostPlays).down (52)
                              .wait (100).life (bypassOn).wait (50).up (52).life (bypassOff).wait (50) },
        ScriptedSession { "ModeSwitchBetweenStripKeysAndPanic",
                          SessionScript().down (48).wait (50).up (48).param (Param::notes, 1).down (60).down (48)
                              .wait (30).up (48).up (60).param (Param::notes, 0).down (50).wait (20)
                              .cc (1, allNotesOff, 0).up (50).wait (50) },
        ScriptedSession { "ColourKeysOverAHeldStrip",
                          SessionScript().down (49).down (55, 90).wait (60).up (49).wait (40).down (51).wait (20)
                              .up (51).up (55).wait (30) },
        ScriptedSession { "PedalsOnSeveralChannels",
                          SessionScript().param (Param::sustain, 0).cc (1, sustainPedal, 127).down (60).down (64, 0)
                              .cc (2, sostenutoPedal, 127).wait (30).up (60).cc (1, sustainPedal, 0)
                              .cc (2, sostenutoPedal, 0).cc (3, softPedal, 100).down (67).wait (30)
                              .cc (3, allNotesOff, 0).wait (20) },
        // The chord zone: keys in any order and overlap, some on the same sample, some a block
        // apart, a chord changed under the hand, with a pattern and without.
        ScriptedSession { "FingeredChordsInAnyOrderAndOverlap",
                          SessionScript().param (Param::chordInput, 1).param (Param::pattern, firstCard).down (40)
                              .down (48, 90, 128).down (43).wait (2).up (40).down (45).wait (20).down (52).up (43)
                              .wait (30).param (Param::pattern, 5).down (50).up (48).wait (20).up (45).up (52)
                              .up (50).wait (30) },
        // The split and the chord source move while zone keys are held: releases go where the
        // presses went, and a strip key taken by the zone comes back to the strips.
        ScriptedSession { "SplitAndChordSourceMovedUnderHeldZoneKeys",
                          SessionScript().param (Param::chordInput, 1).down (45).down (48).down (52).wait (10)
                              .param (Param::split, 4).down (50).wait (10).param (Param::chordInput, 0).down (48)
                              .wait (10).up (45).up (52).up (48).up (50).param (Param::chordInput, 1).down (41)
                              .wait (10).param (Param::notes, 1).up (41).down (41).wait (10).up (41).wait (20) },
        // Panics and a reset under a fingered chord, the window's strips between.
        ScriptedSession { "PanicsUnderAFingeredChord",
                          SessionScript().param (Param::chordInput, 1).down (43).down (47).down (50).down (53)
                              .wait (20).cc (1, allNotesOff, 0).down (60).wait (10).up (43).up (47).down (40).wait (10)
                              .click (3, 0, true).wait (10).up (50).up (53).click (3, 0, false).up (40).up (60)
                              .down (44).down (48).wait (10).life (reset).wait (10).up (44).up (48).wait (20) },
        ScriptedSession { "FullResonanceUnderThePedal",
                          SessionScript().param (Param::resonance, 255).down (36).down (43).down (64).down (67)
                              .down (76).wait (80).up (36).up (43).down (60, 1).down (72).wait (40).up (72)
                              .wait (60).up (60).up (64).up (67).up (76).wait (20) },
        ScriptedSession { "StateRestoredAndPreparedAgainUnderAStrip",
                          SessionScript().life (saveState).param (Param::key, 5).down (48).wait (40)
                              .life (reprepare, 1, 3).life (restoreState).wait (30).life (reset).life (nonRealtime)
                              .wait (30).up (48).life (nonRealtime).life (checkTake) }),
    nameOf);

// The band that plays on: the chord memory, the sections and the card changes, with the
// panics, bypasses and host loops that cut across them.
INSTANTIATE_TEST_SUITE_P (
    Band, WholeSession,
    ::testing::Values (
        ScriptedSession { "HoldWithPanicsAndBypass",
                          SessionScript().param (Param::hold, 1).param (Param::pattern, firstCard).down (48).wait (10)
                              .up (48).wait (60).cc (1, allNotesOff, 0).down (50).wait (5).up (50).wait (40)
                              .life (bypassOn).wait (20).life (bypassOff).down (53).up (53).wait (30) },
        ScriptedSession { "HoldLeftOnWithAChordInMemory",
                          SessionScript().param (Param::hold, 1).down (52).wait (10).up (52).wait (50) },
        ScriptedSession { "ASectionAskedForDuringAnother",
                          SessionScript().param (Param::hold, 1).param (Param::pattern, secondCard).cc (1, introButton, 127)
                              .wait (100).cc (2, fillButton, 127).life (windowEnding).wait (50).life (windowIntro)
                              .cc (3, endingButton, 127).wait (200) },
        ScriptedSession { "AnEndingWithNoChord",
                          SessionScript().cc (1, endingButton, 127).wait (100).life (windowEnding).wait (20) },
        ScriptedSession { "PatternChangesDuringAFill",
                          SessionScript().param (Param::hold, 1).param (Param::pattern, firstCard).down (55).up (55)
                              .wait (60).cc (1, fillButton, 127).wait (10).param (Param::pattern, secondCard).wait (20)
                              .param (Param::pattern, 2).wait (40).param (Param::fill, 1).wait (30) },
        ScriptedSession { "HostLoopsAcrossAFill",
                          SessionScript().at (0, 4).host (hostPlays).param (Param::pattern, secondCard).click (2, 0, true)
                              .wait (80).cc (1, fillButton, 127).wait (30).host (loopBack).wait (40).life (windowFill)
                              .host (jump, 7).wait (60).click (2, 0, false).wait (30) },
        ScriptedSession { "AnIntroWaitingWhenTheHostStops",
                          SessionScript().host (hostPlays).host (jump, 1).param (Param::hold, 1)
                              .param (Param::pattern, firstCard).life (windowIntro).wait (20).host (hostStops).wait (40)
                              .param (Param::intro, 1).wait (100) }),
    nameOf);

// Faults the oracle found, each mended: a key pressed again first lets go of its earlier
// press; a panic lets go of the colour keys; the take's controllers lift the pedals a panic
// lifts; the take ends a key struck again before striking it; a reset of all controllers
// leaves the toggle's pedal down in the take as in the piano; one pedal for the piano,
// whatever channel moves it.
INSTANTIATE_TEST_SUITE_P (
    MendedFaults, WholeSession,
    ::testing::Values (
        // The strip key's second press in notes mode took over its book: one release never
        // reaches the strip, which plays on.
        ScriptedSession { "StripKeyPressedAgainAfterModeSwitch",
                          SessionScript().param (Param::pattern, firstCard).down (48).wait (20)
                              .param (Param::notes, 1).down (48).wait (20).up (48).up (48).wait (20) },
        // All notes off instead of the colour key's note-off: the colour stays down.
        ScriptedSession { "ColourKeyEndedByAllNotesOff",
                          SessionScript().down (49).wait (20).cc (1, allNotesOff, 0).wait (20) },
        // The panic lifted the piano's pedal, but the take's controllers in force keep it down.
        ScriptedSession { "TakeAfterAPanicOpensWithThePedalItLifted",
                          SessionScript().param (Param::sustain, 0).cc (1, sustainPedal, 127).wait (10)
                              .cc (1, allNotesOff, 0).wait (10).down (60).wait (20).up (60).wait (10) },
        ScriptedSession { "KeyStruckTwiceWithoutARelease",
                          SessionScript().down (72).wait (10).down (72).wait (10).up (72).wait (10) },
        ScriptedSession { "ResetAllControllersUnderTheSustainToggle",
                          SessionScript().down (60).wait (10).up (60).cc (1, resetAll, 0).wait (10).down (62)
                              .wait (10).up (62).wait (10) },
        ScriptedSession { "SostenutoDownOnOneChannelUpOnAnother",
                          SessionScript().down (60).cc (2, sostenutoPedal, 127).wait (10).up (60)
                              .cc (3, sostenutoPedal, 0).wait (10).down (64).wait (10).up (64).wait (10) },
        // The computer keyboard: strip keys held together over a pattern, piano keys over a
        // MIDI key on the same note, and keys left down when the session ends.
        ScriptedSession { "ComputerKeysOverAPatternAtAnotherTempo",
                          SessionScript().param (Param::tempo, 20).param (Param::pattern, firstCard).stripKey (1, true)
                              .stripKey (4, true).wait (60).stripKey (1, false).pianoKey (60, true).down (60).wait (20)
                              .pianoKey (60, false).wait (20).up (60).stripKey (4, false).wait (20) },
        ScriptedSession { "ComputerKeysLeftDownAcrossABypass",
                          SessionScript().pianoKey (64, true).stripKey (2, true).click (2, 1, true).wait (20).life (bypassOn)
                              .wait (10).pianoKey (64, false).life (bypassOff).pianoKey (67, true).wait (20) },
        ScriptedSession { "AWaltzOnTheOwnClockIntoAHostStart",
                          SessionScript().param (Param::style, 5).param (Param::pattern, 3).param (Param::tempo, 200)
                              .stripKey (0, true).wait (150).host (hostPlays).wait (100).stripKey (0, false).wait (20) }),
    nameOf);

//==============================================================================
// The output check itself, on streams made by hand.
struct Stream
{
    const char* name;
    std::vector<OutputMessage> messages;
    const char* fault;  // a phrase the fault must hold; empty for a well-formed stream
};

class OutputCheck : public ::testing::TestWithParam<Stream>
{
};

TEST_P (OutputCheck, FindsTheFault)
{
    const auto fault = outputFault (GetParam().messages);
    if (std::string (GetParam().fault).empty())
        EXPECT_EQ (fault, "");
    else
        EXPECT_NE (fault.find (GetParam().fault), std::string::npos) << fault;
}

std::string streamName (const ::testing::TestParamInfo<Stream>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P (
    HandMade, OutputCheck,
    ::testing::Values (
        Stream { "OnThenOff", { { 0, 5, { 0x90, 60, 90 } }, { 0, 6, { 0x80, 60, 0 } } }, "" },
        Stream { "OffAsVelocityZeroInTheNextBlock", { { 0, 5, { 0x90, 60, 90 } }, { 1, 5, { 0x90, 60, 0 } } }, "" },
        Stream { "SameKeyOnTwoChannels",
                 { { 0, 0, { 0x90, 60, 90 } }, { 0, 0, { 0x91, 60, 90 } }, { 0, 3, { 0x80, 60, 0 } },
                   { 0, 3, { 0x81, 60, 0 } } }, "" },
        Stream { "OffWithoutOn", { { 0, 5, { 0x80, 60, 0 } } }, "note-off without a note-on" },
        Stream { "SecondOn", { { 0, 5, { 0x90, 60, 90 } }, { 1, 0, { 0x90, 60, 90 } } }, "second note-on" },
        Stream { "NoLength", { { 2, 7, { 0x90, 60, 90 } }, { 2, 7, { 0x80, 60, 0 } } }, "no length" },
        Stream { "NeverEnded", { { 0, 5, { 0x90, 61, 90 } } }, "never ended (channel 1, note 61)" },
        Stream { "DataByteTooHigh", { { 0, 5, { 0xb0, 64, 0x80 } } }, "data byte" }),
    streamName);

} // namespace
} // namespace tessarel
