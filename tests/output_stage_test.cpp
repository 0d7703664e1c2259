// The output stage: the tone filters and their corner, the reverb send and the dry level
// that makes room for it, the volume, and the reverb's tail falling to true silence.

#include "SoundEngineSupport.h"
#include "common/Exact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>

using tessarel::EngineControls;
using tessarel::LowpassBiquad;
using tessarel::SoundEngine;
using namespace tessarel::testing;

namespace
{

struct ToneCase
{
    double rate;
    float tone, reverb;
    double expectedCutoff;
    float expectedSend, expectedDry;
};
void PrintTo (const ToneCase& c, std::ostream* os) { *os << "tone " << c.tone << " reverb " << c.reverb << " at " << c.rate; }

class SoundEngineTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P (SoundEngineTone, ControlsSetFilterAndGains)
{
    const auto c = GetParam();
    SoundEngine engine (makeLibrary ({ 4000 }), untrimmedGrand());
    engine.setSampleRate (c.rate);
    engine.prepareBlock ({ 0.8f, c.reverb, c.tone });

    // Read the corner frequency and the Q back out of the coefficients:
    // b1 / a1 = (1 - cos w) / (-2 cos w) and a2 = (1 - alpha) / (1 + alpha).
    const auto& filter = engine.getOutput().getToneFilter();
    const double ratio = (double) filter.b1 / (double) filter.a1;
    const double w = std::acos (1.0 / (1.0 - 2.0 * ratio));
    EXPECT_NEAR (w * c.rate / (2.0 * M_PI), c.expectedCutoff, 1.0);
    const double alpha = (1.0 - filter.a2) / (1.0 + filter.a2);
    EXPECT_NEAR (std::sin (w) / (2.0 * alpha), std::pow (10.0, 0.5 / 20.0), 1e-3);
    EXPECT_FLOAT_EQ (filter.b0, filter.b2);
    EXPECT_FLOAT_EQ (engine.getOutput().getReverbSend(), c.expectedSend);
    EXPECT_FLOAT_EQ (engine.getOutput().getDryGain(), c.expectedDry);
}

INSTANTIATE_TEST_SUITE_P (Defaults, SoundEngineTone,
                          ::testing::Values (ToneCase { 48000, 0.64f, 0.22f, 6507.0, 0.22f, 0.923f },
                                             ToneCase { 48000, 0.0f, 1.0f, 900.0, 1.0f, 0.65f },
                                             ToneCase { 44100, 1.0f, 0.0f, 19800.0, 0.0f, 1.0f },
                                             ToneCase { 32000, 1.0f, 0.5f, 14400.0, 0.5f, 0.825f }));

TEST (LowpassBiquadTest, CutoffIsClampedToTenHertzAnd045OfTheRate)
{
    LowpassBiquad low, ten, high, limit;
    low.setLowpass (48000, 3.0, 0.5);
    ten.setLowpass (48000, 10.0, 0.5);
    high.setLowpass (32000, 19800.0, 0.5);
    limit.setLowpass (32000, 14400.0, 0.5);
    EXPECT_EQ (low.b0, ten.b0);
    EXPECT_EQ (high.b0, limit.b0);
    EXPECT_EQ (high.a1, limit.a1);

    // Unity gain at DC, states untouched by retuning.
    LowpassBiquad f;
    f.setLowpass (48000, 1000.0, 0.5);
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i)
        y = f.process (1.0f);
    EXPECT_NEAR (y, 1.0f, 1e-4);
    const float s1 = f.s1;
    f.setLowpass (48000, 2000.0, 0.5);
    EXPECT_EQ (f.s1, s1);
}

class SoundEngineOutput : public SoundEngineTest
{
protected:
    void setControls (float vol, float rev, float ton)
    {
        controls = { vol, rev, ton };
        engine.prepareBlock (controls);
    }

    // Renders in blocks of 512 and returns the per-block peak of both channels.
    std::vector<float> blockPeaks (int blocks)
    {
        std::vector<float> peaks;
        for (int b = 0; b < blocks; ++b)
        {
            std::fill_n (left.data(), 512, 0.0f);
            std::fill_n (right.data(), 512, 0.0f);
            engine.prepareBlock (controls);
            engine.render (left.data(), right.data(), 512);
            float peak = 0.0f;
            for (int i = 0; i < 512; ++i)
            {
                EXPECT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]));
                EXPECT_TRUE (tessarel::exactlyEqual (left[(size_t) i], 0.0f) || std::abs (left[(size_t) i]) >= FLT_MIN);
                peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
            }
            peaks.push_back (peak);
        }
        return peaks;
    }

    EngineControls controls = typicalControls;
};

TEST_F (SoundEngineOutput, VolumeZeroSilencesDrySignalAndTail)
{
    setControls (0.0f, 1.0f, 0.64f);
    noteOn (engine, 60, 127);
    for (float peak : blockPeaks (40))
        EXPECT_EQ (peak, 0.0f);

    // The tail was building all along: turning the volume up lets it be heard.
    noteOff (engine, 60);
    setControls (0.68f, 1.0f, 0.64f);
    EXPECT_GT (blockPeaks (4).back(), 0.0f);
}

TEST_F (SoundEngineOutput, ReverbTailRingsOnAndThenFallsToTrueSilence)
{
    setControls (0.68f, 1.0f, 0.64f);
    pedal (engine, true);
    for (int note : { 36, 48, 55, 60, 64, 67, 72, 96 })
        noteOn (engine, note, 120);
    blockPeaks (20);
    send (engine, { 0xB0, 123, 0 });

    const auto peaks = blockPeaks ((int) (40.0 * engineRate / 512));
    // All voices gone within half a second; the reverb still rings after a second …
    EXPECT_EQ (engine.countActiveVoices(), 0);
    EXPECT_GT (peaks[(size_t) (1.0 * engineRate / 512)], 1e-4f);
    // … and well before 40 s it, and the tone filter, have fallen to exact zero.
    const auto firstSilent = std::find_if (peaks.begin(), peaks.end(), [] (float p) { return tessarel::exactlyEqual (p, 0.0f); });
    ASSERT_NE (firstSilent, peaks.end());
    EXPECT_TRUE (std::all_of (firstSilent, peaks.end(), [] (float p) { return tessarel::exactlyEqual (p, 0.0f); }));
    EXPECT_LT ((firstSilent - peaks.begin()) * 512 / engineRate, 30.0);
    EXPECT_TRUE (engine.getOutput().isReverbAsleep());

    // And it wakes for the next note.
    noteOn (engine, 60, 100);
    EXPECT_GT (blockPeaks (1).back(), 0.0f);
    EXPECT_FALSE (engine.getOutput().isReverbAsleep());
}

TEST_F (SoundEngineOutput, WildControlValuesNeverReachTheOutputAsNaN)
{
    for (float wild : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3.0f })
    {
        setControls (wild, wild, wild);
        noteOn (engine, 60, 100);
        for (float peak : blockPeaks (4))
            EXPECT_TRUE (std::isfinite (peak));
    }
}

} // namespace
