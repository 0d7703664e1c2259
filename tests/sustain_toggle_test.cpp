// The sustain toggle and the keyboard's pedal together: with the toggle on the piano sustains
// whatever the keyboard's pedal does, with it off the keyboard's pedal rules, and a panic
// silences the notes but leaves the toggle's pedal in force for the next ones.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessarel;
using namespace tessarel::testing;

int enginePedal (ProcessorHarness& h) { return h.processor.getEngine()->getDampers().getSustainDepth(); }
} // namespace

TEST (SustainToggle, TheEngineHoldsWhileEitherPedalHolds)
{
    for (const bool toggle : { true, false })
        for (const int keyboard : { 0, 64, 127 })
            for (const int panic : { 120, 123 })
            {
                SCOPED_TRACE (std::to_string (toggle) + " " + std::to_string (keyboard) + " " + std::to_string (panic));
                ProcessorHarness h;
                h.installEngine();
                h.set ("sustain", toggle ? 1.0f : 0.0f);
                h.block (256);
                h.block (256, { { 10, { 0xb0, 64, (uint8_t) keyboard } } });
                EXPECT_EQ (enginePedal (h), std::max (toggle ? 127 : 0, keyboard));
                EXPECT_EQ (h.processor.getStatus().activeStrip, -1);

                // A panic on another channel: the notes go, the toggle's pedal stays.
                h.block (256, { { 0, noteOn (72) }, { 100, { 0xb3, (uint8_t) panic, 0 } } });
                EXPECT_EQ (enginePedal (h), toggle ? 127 : 0);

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
