// The recorded grand under the fingers: level rising evenly with velocity through every
// layer boundary, the release of a key held one second 25 dB under its attack (where one
// take sounds and where two blend) and a short
// one at most 6 dB louder. Plays the compiled-in recordings through the engine. And the
// touch's cross-fade between two takes of a note, on takes made to measure.

#include "RealPianoSuite.h"
#include "SoundEngineSupport.h"

#include <gtest/gtest.h>

#include "sound/Touch.h"

#include <array>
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
    double previous = 0.0, first = 0.0;
    for (int velocity = 25; velocity <= 115; ++velocity)
    {
        noteOn (*engine, note, velocity);
        // The level as the touch sets each take to it: the RMS of the note's first second.
        const double level = rmsDb (render ((int) (1.0 * engineRate)));
        send (*engine, { 0xB0, 120, 0 });
        render ((int) (0.2 * engineRate));
        if (velocity > 25)
        {
            EXPECT_GT (level, previous) << "velocity " << velocity;
            EXPECT_LT (level - previous, 0.25) << "velocity " << velocity;
        }
        else
            first = level;
        previous = level;
    }
    // 21 dB from velocity 20 to 127 in equal steps: 17.7 dB over these 90.
    EXPECT_NEAR (previous - first, 90 * 21.0 / 107.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Keys, PianoTouchCurve, ::testing::Values (21, 45, 60, 69, 75, 93, 108));

TEST_F (PianoTouch, AKeyHeldOneSecondReleasesTwentyFiveDecibelsUnderItsAttack)
{
    // 115 plays the top layer alone; 100 sits mid-band, where two takes sound together.
    for (int velocity : { 115, 100 })
    for (int note = 21; note <= 108; note += 3)
    {
        SCOPED_TRACE (testing::Message() << "note " << note << ", velocity " << velocity);
        // The attack peak as the loader measures a take's: over its first 0.4 s.
        noteOn (*engine, note, velocity);
        const float attack = peakOf (render ((int) (0.4 * engineRate)));
        render ((int) (0.6 * engineRate));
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
        // Mid-band the peak of two takes sounding together is foreseen from how alike they
        // are, not measured, and their transients line up only so well: half a decibel more.
        EXPECT_NEAR (below, -25.0, velocity == 115 ? 1.0 : 1.5);
        send (*engine, { 0xB0, 120, 0 });
        render ((int) (0.6 * engineRate));
    }
}

TEST_F (PianoTouch, AShortNoteReleasesAtMostSixDecibelsLouder)
{
    for (int note = 21; note <= 108; note += 9)
    {
        SCOPED_TRACE (note);
        noteOn (*engine, note, 115);
        const float attack = peakOf (render ((int) (0.4 * engineRate)));
        send (*engine, { 0xB0, 120, 0 });
        render ((int) (0.6 * engineRate));

        noteOn (*engine, note, 115);
        render ((int) (0.02 * engineRate));
        noteOff (*engine, note);

        ASSERT_EQ (engine->countReleaseSounds(), 1);
        float release = 0.0f;
        for (int i = 0; i < SoundEngine::numReleaseSlots; ++i)
            if (engine->getReleaseVoice (i).active)
                release = engine->getReleaseVoice (i).target * engine->getReleaseVoice (i).sample->attackPeak;
        const double below = 20.0 * std::log10 (release / attack);
        EXPECT_LE (below, -25.0 + 20.0 * std::log10 (2.0) + 0.1);
        EXPECT_GT (below, -25.0 + 1.0) << "a short note releases louder than one held a second";
        send (*engine, { 0xB0, 120, 0 });
        render ((int) (0.6 * engineRate));
    }
}

// A C4 whose tone fades by e every eighth of a second and plays at its own pitch, and a
// short release take for it.
std::shared_ptr<orevan::Library> fastFadingC4()
{
    static auto library = []
    {
        const auto notes = tessarel::SyntheticPiano().keys (60, 12, 1).lasting (2.5, 0).leadIn (0).tone (1, 8.0).channels (1);
        auto made = notes.make();
        const auto takes = tessarel::SyntheticPiano().keys (60, 12, 1).lasting (0.3, 0).leadIn (0).tone (2, 20.0);
        auto set = std::make_unique<orevan::SampleSet>();
        set->samples.push_back (takes.recording (0, 0));
        made->addSet (tessarel::pianoReleaseSetName, std::move (set));
        return made;
    }();
    return library;
}

TEST (PianoReleaseRungAway, ANoteThatHasRungAwayMakesNoReleaseSound)
{
    // Let go after `seconds`: the release sound's gain, 0 for none.
    const auto releaseAfter = [] (double seconds)
    {
        SoundEngine engine (fastFadingC4(), untrimmedGrand());
        engine.setSampleRate (engineRate);
        engine.ensureCapacity (8192);
        engine.prepareBlock (plainControls);
        noteOn (engine, 60, 100);
        std::vector<float> l (4800), r (4800);
        for (int n = (int) std::lround (seconds * engineRate); n > 0; n -= 4800)
        {
            engine.render (l.data(), r.data(), std::min (n, 4800));
            engine.prepareBlock (plainControls);
        }
        noteOff (engine, 60);
        float gain = 0.0f;
        for (int i = 0; i < SoundEngine::numReleaseSlots; ++i)
            if (engine.getReleaseVoice (i).active)
                gain = engine.getReleaseVoice (i).target;
        return gain;
    };

    // The release fades as the note has: by e every eighth of a second past the first, so
    // it reaches silence (-80 dB) this long after a second's hold.
    const float afterASecond = releaseAfter (1.0);
    ASSERT_GT (afterASecond, 100.0f * tessarel::silentLevel);
    const double rungAway = 1.0 + std::log (afterASecond / tessarel::silentLevel) / 8.0;
    ASSERT_LT (rungAway + 0.1, 2.4) << "the note's recording still plays then";
    EXPECT_NEAR (releaseAfter (1.25) / afterASecond, std::exp (-8.0 * 0.25), 0.3 * std::exp (-8.0 * 0.25));
    EXPECT_GT (releaseAfter (rungAway - 0.1), 0.0f) << "still ringing at " << rungAway - 0.1 << " s";
    EXPECT_EQ (releaseAfter (rungAway + 0.1), 0.0f) << "rung away at " << rungAway + 0.1 << " s";
}

// Four takes of C4, one a layer, the same tone louder layer by layer, each of which the
// loader found the attack of a few milliseconds off: the sound starts `late` frames after
// the attack point it was given.
struct MadeTakes
{
    static constexpr std::array<float, 4> scale { 1.0f, 1.5f, 2.0f, 3.0f };
    static constexpr std::array<int, 4> late { 0, 30, 10, 70 };

    MadeTakes()
    {
        const auto base = tessarel::SyntheticPiano().keys (60, 1, 1).lasting (1.5, 0).leadIn (200).tone (4, 3.0).recording (0, 0);
        for (size_t layer = 0; layer < sets.size(); ++layer)
        {
            orevan::NoteSample take = base;
            take.audio.clear();
            for (int c = 0; c < take.audio.getNumChannels(); ++c)
                take.audio.addFrom (c, late[layer], base.audio, c, 0, base.audio.getNumSamples() - late[layer], scale[layer]);
            orevan::Library::measure (take);
            sets[layer].samples.push_back (std::move (take));
            layers[layer] = &sets[layer];
        }
    }

    std::array<orevan::SampleSet, 4> sets;
    tessarel::Touch::Layers layers {};
};

TEST (TouchCrossFade, TwoTakesPlayWithinEightVelocitiesOfABoundaryLinedUpAndAtTheLinesLevel)
{
    MadeTakes made;
    const tessarel::Touch touch (made.layers);
    // How loud a take is, as made: the gain of a take times this is what it sounds at.
    const auto loudness = [&] (const orevan::NoteSample* take)
    {
        for (size_t layer = 0; layer < made.sets.size(); ++layer)
            if (take == &made.sets[layer].samples[0])
                return (double) MadeTakes::scale[layer];
        return 0.0;
    };
    const double loudest = MadeTakes::scale[3];

    for (int velocity = 1; velocity <= 127; ++velocity)
    {
        SCOPED_TRACE (velocity);
        const auto strike = touch.strike (60, velocity, 1.0f);
        // 21 dB from velocity 20 to 127, in equal steps.
        const double level = std::pow (10.0, -(127 - velocity) * (21.0 / 107.0) / 20.0);
        ASSERT_NE (strike.main, nullptr);

        // The boundary whose band holds this velocity: the 16 velocities around it.
        int boundary = -1;
        for (int b = 0; b < 3; ++b)
            if (std::abs (velocity - (tessarel::Touch::boundaries[(size_t) b] - 0.5)) < 8.0)
                boundary = b;
        if (boundary < 0)
        {
            EXPECT_EQ (strike.blend, nullptr);
            EXPECT_NEAR (20.0 * std::log10 (strike.mainGain * loudness (strike.main) / (level * loudest)), 0.0, 0.05);
            continue;
        }
        ASSERT_NE (strike.blend, nullptr);
        const bool mainIsLower = strike.main == &made.sets[(size_t) boundary].samples[0];
        const auto* upper = mainIsLower ? strike.blend : strike.main;
        EXPECT_EQ (upper, &made.sets[(size_t) boundary + 1].samples[0]);
        const double lowerPart = (mainIsLower ? strike.mainGain : strike.blendGain) * loudness (mainIsLower ? strike.main : strike.blend);
        const double upperPart = (mainIsLower ? strike.blendGain : strike.mainGain) * loudness (upper);

        // Read from where each take's sound really starts, the two are one tone.
        const double lowerStart = mainIsLower ? strike.mainStart : strike.blendStart;
        const double upperStart = mainIsLower ? strike.blendStart : strike.mainStart;
        EXPECT_EQ (upperStart - lowerStart, MadeTakes::late[(size_t) boundary + 1] - MadeTakes::late[(size_t) boundary]);

        // One tone, so the two add up in amplitude: together at the line's level, the upper
        // one's share rising on a sine against the lower one's cosine.
        EXPECT_NEAR (20.0 * std::log10 ((lowerPart + upperPart) / (level * loudest)), 0.0, 0.05);
        const double theta = M_PI / 2.0 * (velocity - (tessarel::Touch::boundaries[(size_t) boundary] - 8.5)) / 16.0;
        EXPECT_NEAR (upperPart / (lowerPart + upperPart), std::sin (theta) / (std::sin (theta) + std::cos (theta)), 0.005);
    }
}

} // namespace
