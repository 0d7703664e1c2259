// The sustain toggle and the keyboard's pedal together: with the toggle on the piano sustains
// whatever the keyboard's pedal does, with it off the keyboard's pedal rules, and a panic
// silences the notes but leaves the toggle's pedal in force for the next ones.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace tessarel;
using namespace tessarel::testing;

int enginePedal (ProcessorHarness& h) { return h.processor.getEngine()->getDampers().getSustainDepth(); }

// Steady tones that ring on for as long as nothing damps them.
std::shared_ptr<orevan::Library> ringingPiano()
{
    static const auto library = SyntheticPiano().keys (24, 6, 15).lasting (3.0, 0).leadIn (0).tone (1, 0.0).channels (1).make();
    return library;
}

// The loudest sample the piano plays over the next `seconds`, from `settle` seconds on.
float peakOver (ProcessorHarness& h, double settle, double seconds)
{
    h.play ((int64_t) (settle * 48000), 480);
    float peak = 0.0f;
    h.play ((int64_t) (seconds * 48000), 480, {},
            [&] (const auto& audio) { peak = std::max (peak, audio.getMagnitude (0, audio.getNumSamples())); });
    return peak;
}

// A key struck and let go at once: the loudest sample of its first block, and of a quarter
// second a second later. The dampers' fade (0.35 s) leaves a twentieth of a note let go by
// then; one the pedal holds rings on unchanged.
struct Struck
{
    float atFirst, aSecondLater;
};

Struck strikeAndLetGo (ProcessorHarness& h, int note)
{
    h.block (480, { { 0, noteOn (note) }, { 200, noteOff (note) } });
    Struck s;
    s.atFirst = peakOver (h, 0.0, 0.01);
    s.aSecondLater = peakOver (h, 1.0, 0.25);
    return s;
}

constexpr float silence = 1.0e-4f;
} // namespace

TEST (SustainToggle, TheEngineHoldsWhileEitherPedalHolds)
{
    for (const bool toggle : { true, false })
        for (const int keyboard : { 0, 64, 127 })
            for (const int panic : { 120, 123 })
            {
                SCOPED_TRACE (std::to_string (toggle) + " " + std::to_string (keyboard) + " " + std::to_string (panic));
                ProcessorHarness h;
                h.processor.installLibrary (ringingPiano());
                h.set ("reverb", 0);  // its tail would outlast the notes
                h.set ("sustain", toggle ? 1.0f : 0.0f);
                h.block (256);
                h.block (256, { { 10, { 0xb0, 64, (uint8_t) keyboard } } });
                const int held = std::max (toggle ? 127 : 0, keyboard);
                EXPECT_EQ (enginePedal (h), held);

                // A key struck and let go: held fully by either pedal it rings on, with
                // neither it dies away (half a pedal is a depth, neither).
                const auto first = strikeAndLetGo (h, 72);
                ASSERT_GT (first.atFirst, 100.0f * silence);
                if (held == 127)
                {
                    EXPECT_GT (first.aSecondLater, 0.5f * first.atFirst);
                }
                else if (held == 0)
                {
                    EXPECT_LT (first.aSecondLater, 0.1f * first.atFirst);
                }

                // A panic on another channel: the notes go, even those the pedal holds, and
                // the toggle's pedal stays for the next ones.
                h.block (256, { { 0, noteOn (76) }, { 100, { 0xb3, (uint8_t) panic, 0 } } });
                EXPECT_EQ (enginePedal (h), toggle ? 127 : 0);
                EXPECT_LT (peakOver (h, 0.5, 0.25), silence);
                const auto next = strikeAndLetGo (h, 79);
                if (toggle)
                {
                    EXPECT_GT (next.aSecondLater, 0.5f * next.atFirst);
                }
                else
                {
                    EXPECT_LT (next.aSecondLater, 0.1f * next.atFirst);
                }

                // Switching the toggle off hands the pedal back to the keyboard.
                h.block (256, { { 10, { 0xb0, 64, (uint8_t) keyboard } } });
                h.set ("sustain", 0.0f);
                h.block (256);
                EXPECT_EQ (enginePedal (h), keyboard);
                h.set ("sustain", 1.0f);
                h.block (256);
                EXPECT_EQ (enginePedal (h), 127);
            }
}

TEST (SustainToggle, TheMidiOutputCarriesTheToggleNotTheKeyboardsPedal)
{
    ProcessorHarness h;
    h.installEngine();
    h.block (256);
    h.block (256, { { 10, { 0xb0, 64, 0 } }, { 20, { 0xb0, 64, 127 } } });
    ASSERT_EQ (h.output.size(), 1u);
    EXPECT_EQ (h.output[0].bytes, (std::vector<uint8_t> { 0xb0, 64, 127 }));
}
