// The recorded grand under the fingers: level rising evenly with velocity through every
// layer boundary, and the release of a key held one second sitting 20 to 30 dB under its
// attack. Plays the compiled-in recordings through the engine.

#include "RealPianoSuite.h"
#include "SoundEngineSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using tessarel::EngineControls;
using tessarel::SoundEngine;
using namespace tessarel::testing;

namespace
{

constexpr EngineControls plainControls { 1.0f, 0.0f, 1.0f };

class PianoTouch : public RealPianoSuite<PianoTouch>
{
protected:
    void SetUp() override
    {
        RealPianoSuite::SetUp();
        if (IsSkipped())
            return;
        engine = std::make_unique<SoundEngine> (library, untrimmedGrand());
        engine->setSampleRate (engineRate);
        engine->ensureCapacity (8192);
        engine->prepareBlock (plainControls);
    }

    // Both channels of the next `frames` frames.
    std::vector<float> render (int frames)
    {
        std::vector<float> l ((size_t) frames), r ((size_t) frames);
        for (int done = 0; done < frames; done += 8192)
            engine->render (l.data() + done, r.data() + done, std::min (8192, frames - done));
        l.insert (l.end(), r.begin(), r.end());
        return l;
    }

    std::unique_ptr<SoundEngine> engine;
};

double rmsDb (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return 10.0 * std::log10 (sum / (double) x.size() + 1e-30);
}

float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}

// Across the three bands where neighbouring layers blend (velocities 33 … 107), at keys
// from the bottom to the top, among them Ds5, whose takes sat 2 ms apart at their attacks.
class PianoTouchCurve : public PianoTouch, public ::testing::WithParamInterface<int>
{};

TEST_P (PianoTouchCurve, RisesEvenlyThroughEveryLayerBoundary)
{
    const int note = GetParam();
    double previous = 0.0;
    for (int velocity = 25; velocity <= 115; ++velocity)
    {
        noteOn (*engine, note, velocity);
        const double level = rmsDb (render ((int) (0.3 * engineRate)));
        send (*engine, { 0xB0, 120, 0 });
        render ((int) (0.2 * engineRate));
        if (velocity > 25)
        {
            EXPECT_GT (level, previous) << "velocity " << velocity;
            EXPECT_LT (level - previous, 1.0) << "velocity " << velocity;
        }
        previous = level;
    }
}

INSTANTIATE_TEST_SUITE_P (Keys, PianoTouchCurve, ::testing::Values (21, 45, 60, 69, 75, 93, 108));

TEST_F (PianoTouch, AKeyHeldOneSecondReleasesTwentyToThirtyDecibelsUnderItsAttack)
{
    for (int note = 21; note <= 108; note += 3)
    {
        SCOPED_TRACE (note);
        noteOn (*engine, note, 100);
        const float attack = peakOf (render ((int) (0.05 * engineRate)));
        render ((int) (0.95 * engineRate));
        noteOff (*engine, note);

        ASSERT_EQ (engine->countReleaseSounds(), 1);
        float release = 0.0f;
        for (int i = 0; i < SoundEngine::numReleaseSlots; ++i)
        {
            const auto& v = engine->getReleaseVoice (i);
            if (v.active)
                release = v.target * v.sample->attackPeak;
        }
        const double below = 20.0 * std::log10 (release / attack);
        EXPECT_GE (below, -30.0);
        EXPECT_LE (below, -20.0);
        send (*engine, { 0xB0, 120, 0 });
        render ((int) (0.6 * engineRate));
    }
}

} // namespace
