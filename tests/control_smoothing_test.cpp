// Volume, reverb and tone glide to a new setting over 20 ms instead of jumping at a block
// boundary, and a setting that stays where it is leaves the output exactly as it was.

#include "SoundEngineSupport.h"
#include "common/Exact.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

using tessarel::EngineControls;
using tessarel::SoundEngine;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int rampFrames = 960;  // 20 ms at 48 kHz

class Smoothing : public ::testing::Test
{
protected:
    std::unique_ptr<SoundEngine> makeEngine (EngineControls c)
    {
        static const auto piano = tessarel::SyntheticPiano().lasting (2.0).make();
        auto engine = std::make_unique<SoundEngine> (piano, tessarel::testing::untrimmedGrand());
        engine->setSampleRate (rate);
        engine->ensureCapacity (8192);
        engine->prepareBlock (c);
        return engine;
    }

    static void chord (SoundEngine& engine)
    {
        for (const int note : { 48, 55, 60, 64 })
        {
            const uint8_t on[3] { 0x90, (uint8_t) note, 100 };
            engine.handleEvent (on, 3);
        }
    }

    // Renders blocks, handing each the controls `controlsFor (block)` gives, or none when it
    // gives nothing; left channel.
    template <typename ControlsFor>
    static std::vector<float> play (SoundEngine& engine, int blocks, ControlsFor&& controlsFor)
    {
        std::vector<float> out;
        std::vector<float> l (block), r (block);
        for (int b = 0; b < blocks; ++b)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            if (const std::optional<EngineControls> controls = controlsFor (b))
                engine.prepareBlock (*controls);
            engine.render (l.data(), r.data(), block);
            out.insert (out.end(), l.begin(), l.end());
        }
        return out;
    }
};

TEST_F (Smoothing, AVolumeStepGlidesWithNoGainChangeLargerThanOneRampStep)
{
    // Two engines play the same chord; one has its volume pulled from 0.8 to 0.1 at block
    // 20. With the reverb off and the tone fixed, the ratio of their outputs is the ratio
    // of their gains, sample by sample.
    const EngineControls steady { 0.8f, 0.0f, 0.7f };
    auto reference = makeEngine (steady);
    auto stepped = makeEngine (steady);
    chord (*reference);
    chord (*stepped);
    const int stepBlock = 20;
    const auto a = play (*reference, 40, [&] (int) { return steady; });
    const auto b = play (*stepped, 40, [&] (int n) { return n < stepBlock ? steady : EngineControls { 0.1f, 0.0f, 0.7f }; });

    const float rampStep = 0.7f / rampFrames;
    const size_t from = (size_t) stepBlock * block;
    float previousGain = 0.8f;
    size_t previousFrame = from - 1;
    for (size_t i = 0; i < from; ++i)
        ASSERT_EQ (a[i], b[i]) << i;
    for (size_t i = from; i < a.size(); ++i)
    {
        if (std::abs (a[i]) < 1e-3f)
            continue;
        const float gain = 0.8f * b[i] / a[i];
        const float allowed = rampStep * (float) (i - previousFrame);
        ASSERT_LE (std::abs (gain - previousGain), allowed * 1.01f + 1e-5f) << "frame " << i - from;
        previousGain = gain;
        previousFrame = i;
    }
    // There in 20 ms.
    for (size_t i = from + rampFrames; i < a.size(); ++i)
    {
        if (std::abs (a[i]) > 1e-3f)
        {
            ASSERT_NEAR (0.8f * b[i] / a[i], 0.1f, 1e-4f) << i;
        }
    }
    EXPECT_EQ (stepped->getOutput().getVolumeGain(), 0.1f);
}

struct GlideCase
{
    const char* what;
    EngineControls to {};
};
void PrintTo (const GlideCase& c, std::ostream* os) { *os << c.what; }

class SmoothingGlide : public Smoothing, public ::testing::WithParamInterface<GlideCase> {};

TEST_P (SmoothingGlide, ReverbAndToneMoveAlongTheirRampsToo)
{
    const EngineControls from { 0.68f, 0.1f, 0.2f };
    const auto to = GetParam().to;
    auto engine = makeEngine (from);
    const auto& output = engine->getOutput();
    chord (*engine);
    play (*engine, 4, [&] (int) { return from; });

    // Checked every 16 frames: each control strictly between where it was and where it is
    // going until 20 ms have passed, never moving by more than its share of 16 frames.
    float send = output.getReverbSend(), tone = output.getToneSetting();
    std::vector<float> l (16), r (16);
    engine->prepareBlock (to);
    for (int frames = 16; frames <= rampFrames; frames += 16)
    {
        engine->render (l.data(), r.data(), 16);
        const float newSend = output.getReverbSend(), newTone = output.getToneSetting();
        EXPECT_LE (std::abs (newSend - send), std::abs (to.reverb - from.reverb) * 16.0f / rampFrames * 1.01f + 1e-6f);
        EXPECT_LE (std::abs (newTone - tone), std::abs (to.tone - from.tone) * 16.0f / rampFrames * 1.01f + 1e-6f);
        if (frames < rampFrames)
        {
            if (! tessarel::exactlyEqual (to.reverb, from.reverb))
            {
                EXPECT_NE (newSend, to.reverb) << frames;
            }
            if (! tessarel::exactlyEqual (to.tone, from.tone))
            {
                EXPECT_NE (newTone, to.tone) << frames;
            }
        }
        send = newSend;
        tone = newTone;
    }
    EXPECT_EQ (output.getReverbSend(), to.reverb);
    EXPECT_EQ (output.getDryGain(), 1.0f - 0.35f * to.reverb);
    EXPECT_EQ (output.getToneSetting(), to.tone);
    EXPECT_FALSE (output.areControlsMoving());

    // Where the tone arrived the filter is exactly the one a jump there would have set.
    auto jumped = makeEngine (to);
    EXPECT_EQ (output.getToneFilter().b0, jumped->getOutput().getToneFilter().b0);
    EXPECT_EQ (output.getToneFilter().a1, jumped->getOutput().getToneFilter().a1);
    EXPECT_EQ (output.getToneFilter().a2, jumped->getOutput().getToneFilter().a2);
}

INSTANTIATE_TEST_SUITE_P (Steps, SmoothingGlide,
                          ::testing::Values (GlideCase { "reverb up", { 0.68f, 0.9f, 0.2f } },
                                             GlideCase { "tone up", { 0.68f, 0.1f, 1.0f } },
                                             GlideCase { "both down", { 0.68f, 0.0f, 0.0f } }));

TEST_F (Smoothing, SettingsThatDoNotChangeGiveTheSameBits)
{
    // The processor hands the controls over every block; handing over the same values
    // must not start a ramp or touch the output in any way.
    const EngineControls c { 0.68f, 0.22f, 0.64f };
    auto once = makeEngine (c);
    auto everyBlock = makeEngine (c);
    chord (*once);
    chord (*everyBlock);
    const auto a = play (*once, 200, [] (int) { return std::optional<EngineControls>(); });
    const auto b = play (*everyBlock, 200, [&] (int) { return c; });
    EXPECT_FALSE (everyBlock->getOutput().areControlsMoving());
    ASSERT_EQ (a, b);
}

TEST_F (Smoothing, WithNothingSoundingANewSettingIsTakenAtOnce)
{
    auto engine = makeEngine ({ 0.68f, 0.22f, 0.64f });
    const auto& output = engine->getOutput();
    const EngineControls next { 0.2f, 0.5f, 0.1f };
    engine->prepareBlock (next);
    EXPECT_FALSE (output.areControlsMoving());
    EXPECT_EQ (output.getVolumeGain(), 0.2f);
    EXPECT_EQ (output.getReverbSend(), 0.5f);

    // While the reverb still rings, it glides.
    chord (*engine);
    play (*engine, 10, [&] (int) { return next; });
    engine->handleEvent (std::array<uint8_t, 3> { 0xB0, 120, 0 }.data(), 3);
    play (*engine, 40, [&] (int) { return next; });
    ASSERT_EQ (engine->countActiveVoices(), 0);
    ASSERT_FALSE (output.isReverbAsleep());
    engine->prepareBlock ({ 0.6f, 0.5f, 0.1f });
    EXPECT_TRUE (output.areControlsMoving());
}

} // namespace
