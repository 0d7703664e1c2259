// The three pedals of the grand, played through the real engine: the sustain pedal as a
// depth (half-pedalling) and caught again while a damper is still stopping the strings,
// the sostenuto, the soft pedal, and the controllers that lift them all.

#include "SoundEngineSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tessarel::Dampers;
using tessarel::SoundEngine;
using tessarel::testing::untrimmedGrand;
using tessarel::Voice;

namespace
{

constexpr double rate = 48000.0;

// Three recordings a layer (C3, C4, C5), three seconds of a slowly decaying tone with six
// harmonics, so a note rings on long after its key is up and has a spectrum to darken.
std::shared_ptr<orevan::Library> ringingPiano()
{
    static const auto library = tessarel::SyntheticPiano()
                                    .keys (48, 12, 3)
                                    .lasting (3.0, 0)
                                    .channels (2, false)
                                    .leadIn (0)
                                    .startingAt (0.0)
                                    .tone (6, 0.4, 0.4)
                                    .level (0.2, 0.05)
                                    .make();
    return library;
}

class Pedals : public ::testing::Test
{
protected:
    Pedals() : engine (ringingPiano(), untrimmedGrand())
    {
        engine.setSampleRate (rate);
        engine.ensureCapacity (8192);
        engine.prepareBlock (controls);
    }

    void send (int b0, int b1, int b2)
    {
        const uint8_t data[3] { (uint8_t) b0, (uint8_t) b1, (uint8_t) b2 };
        engine.handleEvent (data, 3);
    }
    void noteOn (int note, int velocity = 100) { send (0x90, note, velocity); }
    void noteOff (int note) { send (0x80, note, 0); }
    void sustain (int depth) { send (0xB0, 64, depth); }
    void sostenuto (bool down) { send (0xB0, 66, down ? 127 : 0); }
    void soft (bool down) { send (0xB0, 67, down ? 127 : 0); }

    // Renders and keeps the left channel.
    std::vector<float> render (double seconds)
    {
        std::vector<float> out;
        int n = (int) std::lround (seconds * rate);
        while (n > 0)
        {
            const int chunk = std::min (n, 512);
            std::vector<float> l ((size_t) chunk, 0.0f), r ((size_t) chunk, 0.0f);
            engine.prepareBlock (controls);
            engine.render (l.data(), r.data(), chunk);
            out.insert (out.end(), l.begin(), l.end());
            n -= chunk;
        }
        return out;
    }

    const Voice* voiceFor (int note) const
    {
        for (int i = 0; i < SoundEngine::numSlots; ++i)
            if (engine.getVoice (i).active && engine.getVoice (i).note == note)
                return &engine.getVoice (i);
        return nullptr;
    }

    bool sounding (int note) const { return voiceFor (note) != nullptr; }
    // A voice of this key that is not fading (a repeated key's old sound may still be).
    bool held (int note) const
    {
        for (int i = 0; i < SoundEngine::numSlots; ++i)
        {
            const auto& v = engine.getVoice (i);
            if (v.active && v.note == note && ! v.releasing)
                return true;
        }
        return false;
    }

    float releaseFactorFor (double seconds) const { return (float) std::exp (-1.0 / (0.25 * seconds * rate)); }

    // No reverb: the level after release is the voices' alone.
    const tessarel::EngineControls controls { 1.0f, 0.0f, 1.0f };
    SoundEngine engine;
};

double rmsDb (const std::vector<float>& x, size_t from, size_t count)
{
    double power = 0.0;
    for (size_t i = from; i < from + count; ++i)
        power += (double) x[i] * x[i];
    power /= (double) count;
    return power > 0.0 ? 10.0 * std::log10 (power) : -400.0;
}

// Power-weighted mean frequency of a window, by a plain DFT over a Hann window.
double spectralCentroid (const std::vector<float>& x, size_t from, size_t count)
{
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < count / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < count; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) count);
            const double phase = 2.0 * M_PI * (double) k * (double) i / (double) count;
            re += w * x[from + i] * std::cos (phase);
            im -= w * x[from + i] * std::sin (phase);
        }
        const double power = re * re + im * im;
        weighted += power * (double) k * rate / (double) count;
        total += power;
    }
    return weighted / total;
}

//==============================================================================
// Continuous sustain

TEST_F (Pedals, LevelOneSecondAfterReleaseRisesWithThePedalsDepth)
{
    // The same key, held 0.3 s and released, with the pedal at each depth.
    std::vector<double> levels;
    for (const int depth : { 0, 64, 127 })
    {
        SCOPED_TRACE (depth);
        send (0xB0, 120, 0);
        render (2.0);
        sustain (depth);
        noteOn (60);
        render (0.3);
        noteOff (60);
        const auto after = render (1.05);
        levels.push_back (rmsDb (after, (size_t) rate, (size_t) (0.05 * rate)));
    }
    std::printf ("[ pedal    ] 1 s after release: none %.1f dB, half %.1f dB, full %.1f dB\n", levels[0], levels[1], levels[2]);
    EXPECT_GT (levels[1], levels[0] + 6.0);
    EXPECT_GT (levels[2], levels[1] + 6.0);
}

TEST_F (Pedals, ReleaseTimeRisesSmoothlyFromTheFreePedalIntoTheHold)
{
    // Up to 20 the dampers fall as without a pedal; from 100 they stay off the strings.
    for (const int depth : { 0, 1, 10, 20 })
    {
        sustain (depth);
        EXPECT_EQ (engine.getDampers().damperReleaseSeconds(), 0.45f) << depth;
        EXPECT_FALSE (engine.getDampers().isSustainHeld());
    }
    for (const int depth : { 100, 101, 127 })
    {
        sustain (depth);
        EXPECT_TRUE (std::isinf (engine.getDampers().damperReleaseSeconds())) << depth;
        EXPECT_TRUE (engine.getDampers().isSustainHeld());
    }

    // In between: rising at every step, starting right at the free release and reaching
    // minutes just before the hold, with no step of more than a few percent until the
    // release is far longer than any note rings.
    float previous = 0.45f;
    for (int depth = 21; depth < 100; ++depth)
    {
        sustain (depth);
        const float seconds = engine.getDampers().damperReleaseSeconds();
        EXPECT_GT (seconds, previous) << depth;
        if (previous < 10.0f)
        {
            EXPECT_LT (seconds / previous, 1.25f) << depth;
        }
        previous = seconds;
    }
    EXPECT_NEAR (Dampers::halfPedalStretch (21), 1.0f, 0.03f);
    EXPECT_GT (previous, 600.0f);

    // A key released at a half pedal fades with that release.
    sustain (64);
    noteOn (60);
    noteOff (60);
    ASSERT_TRUE (sounding (60));
    const float seconds = 0.45f * Dampers::halfPedalStretch (64);
    EXPECT_FLOAT_EQ (voiceFor (60)->releaseFactor, releaseFactorFor (seconds));
}

TEST_F (Pedals, TheTogglesFullAndZeroKeepTheirMeaning)
{
    // 127: released keys ring on; 0: they fade with the grand's release, exactly as a
    // pedal that is a switch.
    sustain (127);
    noteOn (60);
    noteOn (64);
    noteOff (60);
    render (0.2);
    EXPECT_TRUE (held (60));
    sustain (0);
    ASSERT_TRUE (sounding (60));
    EXPECT_TRUE (voiceFor (60)->releasing);
    EXPECT_EQ (voiceFor (60)->releaseFactor, releaseFactorFor (0.45));
    EXPECT_TRUE (held (64));
    noteOff (64);
    EXPECT_EQ (voiceFor (64)->releaseFactor, releaseFactorFor (0.45));
}

TEST_F (Pedals, MovingThePedalRetunesDampersStillOnTheirWay)
{
    sustain (127);
    noteOn (60);
    render (0.1);
    noteOff (60);
    sustain (80);  // a little way up: a long fade
    ASSERT_TRUE (sounding (60));
    const float slow = voiceFor (60)->releaseFactor;
    EXPECT_EQ (slow, releaseFactorFor (0.45 * Dampers::halfPedalStretch (80)));

    // Higher, then all the way up: each time the dampers press harder, at any level.
    render (1.0);
    sustain (40);
    ASSERT_TRUE (sounding (60));
    EXPECT_EQ (voiceFor (60)->releaseFactor, releaseFactorFor (0.45 * Dampers::halfPedalStretch (40)));
    sustain (0);
    EXPECT_EQ (voiceFor (60)->releaseFactor, releaseFactorFor (0.45));

    // Down again to half, long after the damper stopped the string: it stays stopped.
    render (0.3);
    sustain (64);
    ASSERT_TRUE (sounding (60));
    EXPECT_EQ (voiceFor (60)->releaseFactor, releaseFactorFor (0.45));
}

//==============================================================================
// Re-pedalling

struct CatchCase
{
    double releasedMsBefore;
    bool caught;
};
void PrintTo (const CatchCase& c, std::ostream* os) { *os << "released " << c.releasedMsBefore << " ms before"; }

class PedalCatch : public Pedals, public ::testing::WithParamInterface<CatchCase> {};

TEST_P (PedalCatch, PedalDownAgainCatchesOnlyAVoiceItsDamperHasNotYetStopped)
{
    // The grand's release has a 112.5 ms time constant: the window.
    const auto c = GetParam();
    sustain (127);
    noteOn (60);
    const float struck = voiceFor (60)->target;
    noteOff (60);
    render (0.2);
    sustain (0);
    render (c.releasedMsBefore / 1000.0);
    ASSERT_TRUE (sounding (60));
    const float level = voiceFor (60)->level;
    sustain (127);

    EXPECT_EQ (held (60), c.caught);
    if (c.caught)
    {
        // Held from where it was, not brought back up.
        EXPECT_EQ (voiceFor (60)->level, level);
        render (1.0);
        ASSERT_TRUE (held (60));
        EXPECT_EQ (voiceFor (60)->level, level);
        const float expected = struck * std::pow (releaseFactorFor (0.45), (float) std::lround (c.releasedMsBefore * 48.0));
        EXPECT_NEAR (level, expected, expected * 1e-3f);
    }
    else
    {
        render (1.0);
        EXPECT_FALSE (sounding (60));
    }
}

INSTANTIATE_TEST_SUITE_P (Windows, PedalCatch,
                          ::testing::Values (CatchCase { 1.0, true }, CatchCase { 50.0, true }, CatchCase { 100.0, true },
                                             CatchCase { 125.0, false }, CatchCase { 400.0, false }));

TEST_F (Pedals, ACutIsNeverCaught)
{
    // A repeated key's old sound and all notes off are not dampers: the pedal cannot bring
    // them back, while the key let go at the same moment is caught.
    noteOn (64);
    render (0.05);
    send (0xB0, 123, 0);
    noteOn (60);
    render (0.05);
    noteOn (60);
    render (0.01);
    noteOff (60);
    sustain (127);
    int releasing = 0, heldVoices = 0;
    for (int i = 0; i < SoundEngine::numSlots; ++i)
    {
        const auto& v = engine.getVoice (i);
        releasing += v.active && v.releasing;
        heldVoices += v.active && ! v.releasing;
    }
    EXPECT_EQ (releasing, 2);  // 64 after all notes off, the first 60
    EXPECT_EQ (heldVoices, 1);
    EXPECT_TRUE (held (60));
    EXPECT_FALSE (held (64));
}

//==============================================================================
// Sostenuto

TEST_F (Pedals, SostenutoHoldsOnlyTheKeysDownWhenItWasPressed)
{
    noteOn (48);
    noteOn (52);
    sostenuto (true);
    noteOn (55);   // later: not held by it
    noteOn (60);
    for (int note : { 48, 52, 55, 60 })
        noteOff (note);
    EXPECT_TRUE (held (48));
    EXPECT_TRUE (held (52));
    EXPECT_FALSE (held (55));
    EXPECT_FALSE (held (60));

    // The sustain pedal still works for everything else, and lifting it leaves the
    // sostenuto's keys alone.
    sustain (127);
    noteOn (64);
    noteOff (64);
    EXPECT_TRUE (held (64));
    sustain (0);
    EXPECT_FALSE (held (64));
    EXPECT_TRUE (held (48));
    EXPECT_TRUE (held (52));

    // A held key struck again is held again; pressing the sostenuto again while down adds
    // nothing.
    noteOn (48);
    noteOn (67);
    sostenuto (true);
    noteOff (48);
    noteOff (67);
    EXPECT_TRUE (held (48));
    EXPECT_FALSE (held (67));

    // Lifting it releases its keys with the dampers' own release (once the repeated key's
    // old sound has gone).
    render (0.1);
    sostenuto (false);
    for (int note : { 48, 52 })
    {
        ASSERT_TRUE (sounding (note));
        EXPECT_TRUE (voiceFor (note)->releasing);
        EXPECT_EQ (voiceFor (note)->releaseFactor, releaseFactorFor (0.45));
    }
    EXPECT_FALSE (engine.getDampers().isHeldBySostenuto (48));
}

TEST_F (Pedals, SostenutoLiftedUnderTheSustainPedalLeavesItsKeysToThatPedal)
{
    noteOn (48);
    sostenuto (true);
    noteOff (48);
    sustain (127);
    sostenuto (false);
    EXPECT_TRUE (held (48));
    sustain (0);
    EXPECT_FALSE (held (48));
}

//==============================================================================
// Soft pedal

TEST_F (Pedals, SoftPedalNotesAreTwoToSixDecibelsSofterAndDarker)
{
    std::vector<float> plain, softened;
    for (const bool down : { false, true })
    {
        send (0xB0, 120, 0);
        render (3.0);
        soft (down);
        noteOn (60, 100);
        (down ? softened : plain) = render (0.6);
        soft (false);
    }

    const double drop = rmsDb (plain, 0, plain.size()) - rmsDb (softened, 0, softened.size());
    const size_t window = 2048, from = (size_t) (0.2 * rate);
    const double plainCentroid = spectralCentroid (plain, from, window);
    const double softCentroid = spectralCentroid (softened, from, window);
    std::printf ("[ soft     ] %.2f dB softer, centroid %.0f Hz -> %.0f Hz\n", drop, plainCentroid, softCentroid);
    EXPECT_GE (drop, 2.0);
    EXPECT_LE (drop, 6.0);
    EXPECT_LT (softCentroid, plainCentroid * 0.97);
}

TEST_F (Pedals, SoftPedalLeavesSoundingNotesAsTheyAre)
{
    noteOn (60, 100);
    const float target = voiceFor (60)->target;
    soft (true);
    EXPECT_EQ (voiceFor (60)->target, target);
    EXPECT_FALSE (voiceFor (60)->soft);

    // And a note struck under it stays soft after the pedal is lifted.
    noteOn (64, 100);
    soft (false);
    ASSERT_TRUE (sounding (64));
    EXPECT_TRUE (voiceFor (64)->soft);
    EXPECT_FLOAT_EQ (voiceFor (64)->target, target * Dampers::softPedalGain);
}

//==============================================================================
// Resets

class PedalReset : public Pedals, public ::testing::WithParamInterface<int> {};

TEST_P (PedalReset, AllSoundOffAndAllNotesOffLiftEveryPedal)
{
    sustain (90);
    noteOn (48);
    sostenuto (true);
    soft (true);
    send (0xB0, GetParam(), 0);

    EXPECT_EQ (engine.getDampers().getSustainDepth(), 0);
    EXPECT_FALSE (engine.getDampers().isSostenutoDown());
    EXPECT_FALSE (engine.getDampers().isHeldBySostenuto (48));
    EXPECT_FALSE (engine.getDampers().isSoftPedalDown());

    // A new note is neither soft nor held.
    noteOn (60);
    EXPECT_FALSE (voiceFor (60)->soft);
    noteOff (60);
    EXPECT_TRUE (voiceFor (60)->releasing);
}

INSTANTIATE_TEST_SUITE_P (Controllers, PedalReset, ::testing::Values (120, 123));

class ModeChange : public Pedals, public ::testing::WithParamInterface<int> {};

TEST_P (ModeChange, EndsTheNotesAsKeysWouldAndLeavesThePedals)
{
    sustain (127);
    sostenuto (false);
    soft (true);
    noteOn (60);
    send (0xB0, GetParam(), 0);
    EXPECT_FALSE (engine.getDampers().isKeyDown (60));
    EXPECT_TRUE (held (60));  // the sustain pedal holds it, as it would a key let go
    EXPECT_TRUE (engine.getDampers().isSustainHeld());
    EXPECT_TRUE (engine.getDampers().isSoftPedalDown());
    sustain (0);
    EXPECT_FALSE (held (60));
}

INSTANTIATE_TEST_SUITE_P (Controllers, ModeChange, ::testing::Values (124, 125, 126, 127));

} // namespace
