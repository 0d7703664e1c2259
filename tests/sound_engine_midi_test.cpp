// The messages the engine leaves alone: whatever the bytes, a piano in the middle of a
// pedalled chord, with its wheels moved, plays on exactly as it was. The controllers it acts
// on have their own tests (the pedals, all notes off, the mode changes, the wheels).

#include "SoundEngineSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessarel::testing;

namespace
{

struct IgnoredCase
{
    const char* name;
    std::vector<int> bytes;
};

class PedalledChord : public SoundEngineTest
{
protected:
    // The piano in the middle of a pedalled chord, with its wheels moved: C4 held, E4 let go
    // under the sustain, the soft pedal down.
    void playPedalledChordWithWheelsMoved()
    {
        send (engine, { 0xB0, 64, 127 });
        send (engine, { 0xB0, 67, 127 });
        send (engine, { 0xB0, 1, 64 });
        send (engine, { 0xE0, 0, 96 });
        noteOn (engine, 60, 90);
        noteOn (engine, 64, 90);
        noteOff (engine, 64);
        renderFrames (480);
    }
};

class SoundEngineIgnores : public PedalledChord, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P (SoundEngineIgnores, APlayingPianoStaysAsItWas)
{
    playPedalledChordWithWheelsMoved();

    const float bend = engine.getPitchBend();
    const float wheel = engine.getModWheel();
    ASSERT_GT (bend, 0.0f);
    ASSERT_GT (wheel, 0.0f);

    const auto& bytes = GetParam().bytes;
    uint8_t data[3] {};
    for (size_t i = 0; i < bytes.size(); ++i)
        data[i] = (uint8_t) bytes[i];
    engine.handleEvent (data, (int) bytes.size());

    EXPECT_TRUE (engine.getDampers().isSustainHeld());
    EXPECT_TRUE (engine.getDampers().isSoftPedalDown());
    EXPECT_TRUE (engine.getDampers().isKeyDown (60));
    EXPECT_EQ (engine.getPitchBend(), bend);
    EXPECT_EQ (engine.getModWheel(), wheel);
    EXPECT_EQ (engine.countActiveVoices(), 2);
    EXPECT_NE (findVoice (engine, 60, false), nullptr);
    EXPECT_NE (findVoice (engine, 64, false), nullptr) << "still held by the pedal";
}

INSTANTIATE_TEST_SUITE_P (
    Messages, SoundEngineIgnores,
    ::testing::Values (
        IgnoredCase { "LocalControl", { 0xB0, 122, 0 } },
        IgnoredCase { "OtherController", { 0xB0, 7, 0 } },
        IgnoredCase { "ProgramChange", { 0xC0, 5 } },
        IgnoredCase { "ChannelPressure", { 0xD0, 100 } },
        IgnoredCase { "KeyPressure", { 0xA0, 60, 100 } },
        // Cut short: a pedal, a note-off and a bend of two bytes.
        IgnoredCase { "ShortPedal", { 0xB0, 64 } },
        IgnoredCase { "ShortNoteOff", { 0x80, 60 } },
        IgnoredCase { "ShortBend", { 0xE0, 0 } },
        // A data byte of 0x80 or more: not a message at all.
        IgnoredCase { "PedalUpWithABadValue", { 0xB0, 64, 0x80 } },
        IgnoredCase { "NoteOffWithABadVelocity", { 0x80, 60, 0x90 } },
        IgnoredCase { "AllNotesOffWithABadValue", { 0xB0, 123, 0xFF } },
        IgnoredCase { "BendWithABadByte", { 0xE0, 0x80, 0 } },
        // No status byte, or a system message.
        IgnoredCase { "RunningStatus", { 60, 0, 0 } },
        IgnoredCase { "SystemExclusive", { 0xF0, 64, 0 } },
        IgnoredCase { "SystemReset", { 0xFF, 123, 0 } }),
    [] (const ::testing::TestParamInfo<IgnoredCase>& test) { return std::string (test.param.name); });

} // namespace

// Reset all controllers puts what the controllers moved back at rest, on any channel: the
// wheels centred, the three pedals up, so the note the sustain held falls.
TEST_F (PedalledChord, ResetAllControllersPutsTheWheelsAndPedalsAtRest)
{
    send (engine, { 0xB0, 66, 127 });
    playPedalledChordWithWheelsMoved();
    ASSERT_NE (engine.getPitchBend(), 0.0f);

    send (engine, { 0xB5, 121, 0 });
    EXPECT_FALSE (engine.getDampers().isSustainHeld());
    EXPECT_FALSE (engine.getDampers().isSostenutoDown());
    EXPECT_FALSE (engine.getDampers().isSoftPedalDown());
    EXPECT_EQ (engine.getPitchBend(), 0.0f);
    EXPECT_EQ (engine.getModWheel(), 0.0f);
    EXPECT_TRUE (engine.getDampers().isKeyDown (60));  // the key still down keeps its note
    renderFrames (480);
    EXPECT_NE (findVoice (engine, 60, false), nullptr);
    EXPECT_EQ (findVoice (engine, 64, false), nullptr) << "the pedal let it go";
    EXPECT_NE (findVoice (engine, 64, true), nullptr) << "and its damper falls";
}
