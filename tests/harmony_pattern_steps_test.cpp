/*
 * Tests that PatternStepPlayer, feeding a NoteLedger into a NoteSink, sounds every voice of a
 * six-note Wide Cmaj9 plus its bass on the hit step, then walks the arpeggio over those voices. It
 * also checks that endAll leaves nothing sounding. Recorder keeps each message as on or off with
 * its note, so steps can be compared and ons and offs paired.
 */
#include "harmony/PatternStepPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace tessarel;

namespace
{
struct Recorder final : NoteSink
{
    struct Message { bool on; int note; };
    std::vector<Message> messages;
    bool addMessage (uint8_t status, uint8_t data1, uint8_t, int) override
    {
        // A status with high nibble 0x90 counts as on; anything else, such as 0x80, is recorded as
        // off.
        messages.push_back ({ (status & 0xf0) == 0x90, data1 });
        return true;
    }
    std::vector<int> ons() const
    {
        std::vector<int> notes;
        for (const auto& m : messages)
            if (m.on)
                notes.push_back (m.note);
        return notes;
    }
};
} // namespace

TEST (HarmonyPatternSteps, AFiveToneChordPlaysEveryVoiceAndEndsThemAll)
{
    // Cmaj9 in Wide: six voices. A hit with the bass, held while the arpeggio walks digits 0
    // to 9 (past the top voice it stays there), then the chord and bass let go.
    ColouredChord maj9;
    for (int pc : { 0, 4, 7, 11, 2 })
        maj9.push (pc);
    CloseChord previous;
    const auto voiced = voiceChord (maj9, 2, previous);
    ASSERT_EQ (voiced.size(), 6);

    const StylePattern pattern { "Walk", "test", 12, "X----------.", "X----------.", "-0123456789-", 0.0f };
    NoteLedger ledger { juce::Random (1) };
    PatternStepPlayer player;
    Recorder sink;
    const StepChord chord { voiced, bassRootFor (maj9), true };

    ledger.beginBlock (sink);
    player.play (ledger, sink, pattern, 0, chord, 0.0f, 0);
    std::vector<int> hit (voiced.begin(), voiced.end());
    // The bass comes after the chord's voices in the hit's note-ons.
    hit.push_back (36);
    EXPECT_EQ (sink.ons(), hit);

    for (int step = 1; step <= 10; ++step)
    {
        sink.messages.clear();
        player.play (ledger, sink, pattern, step, chord, 0.0f, 100 * step);
        // Step 1 plays digit 0, voiced[0]. Digits past 5 stay on the top voice, so step 10 (digit
        // 9) plays voiced[5].
        const int expected = voiced[std::min (step - 1, 5)];
        EXPECT_EQ (sink.ons(), std::vector<int> { expected }) << "step " << step;
        EXPECT_EQ (player.getLastArpNote(), expected);
    }

    ledger.endAll (sink, 2000);
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (ledger.isOn (note)) << note;

    // Within the block every note-on is answered by one note-off, and no off comes unasked.
    sink.messages.clear();
    // A fresh ledger and player let the pairing check see the whole run, from step 0's hit through
    // step 11.
    NoteLedger fresh { juce::Random (1) };
    PatternStepPlayer again;
    fresh.beginBlock (sink);
    for (int step = 0; step < 12; ++step)
        again.play (fresh, sink, pattern, step, chord, 0.0f, 100 * step);
    fresh.endAll (sink, 2000);
    std::map<int, int> sounding;
    for (const auto& m : sink.messages)
    {
        // An unseen note reads as 0 (silent): an on needs it silent, an off needs it sounding.
        EXPECT_EQ (sounding[m.note], m.on ? 0 : 1) << (m.on ? "on " : "off ") << m.note;
        sounding[m.note] = m.on ? 1 : 0;
    }
    for (const auto& [note, on] : sounding)
        EXPECT_EQ (on, 0) << note;
}
