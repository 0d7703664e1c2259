// The strings that ring along: a silently held key sings after a staccato note whose partial
// it shares, a pedalled chord blooms with the strings it did not strike, a falling damper
// stops the ringing over its own time, and at any setting and for any playing the ringing
// stays bounded. At 0 the stage stays out of the sound altogether.

#include "SoundEngineSupport.h"
#include "instrument/ParameterTable.h"
#include "sound/ResonatorBank.h"
#include "sound/StringTuning.h"
#include "testing/SyntheticPiano.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace tessarel
{
namespace
{
using namespace testing;

constexpr double pi = 3.14159265358979323846;
constexpr int C2 = 36, C3 = 48, C4 = 60, E4 = 64, G4 = 67;

double hzOf (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }

float defaultResonance() { return parameterInfo (Param::resonance).defaultValue; }

//==============================================================================
// A string's partials run sharp of whole multiples by sqrt (1 + B k^2); the tuning finds them
// where a recording of such a string puts them.
struct StretchedString
{
    int key;
    double inharmonicity;  // B
    double cents;          // how far the whole string sits from equal temperament
};

class StringTuningMeasure : public ::testing::TestWithParam<StretchedString>
{
};

TEST_P (StringTuningMeasure, FindsEachPartialWhereTheStringPutsIt)
{
    const auto [key, b, cents] = GetParam();
    const double rate = 48000.0, f0 = hzOf (key) * std::pow (2.0, cents / 1200.0);
    const int frames = 48000;
    orevan::NoteSample recording;
    recording.rootNote = key;
    recording.sampleRate = rate;
    recording.audio.setSize (1, frames);
    std::vector<double> expected;
    for (int k = 1; k <= StringTuning::maxPartials && k * f0 < 0.45 * rate; ++k)
        expected.push_back (k * f0 * std::sqrt (1.0 + b * k * k));
    for (int i = 0; i < frames; ++i)
    {
        double sum = 0.0;
        for (size_t k = 0; k < expected.size(); ++k)
            sum += std::sin (2.0 * pi * expected[k] * i / rate + 0.7 * (double) k) / (double) (k + 1)
                   * std::exp (-0.8 * i / rate);
        recording.audio.setSample (0, i, (float) (0.3 * sum));
    }

    const auto found = StringTuning::measure (recording, (int) expected.size());
    ASSERT_EQ (found.count, (int) expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (found.hz[k], expected[k], expected[k] * 0.0006) << "partial " << k + 1;  // a cent
}

INSTANTIATE_TEST_SUITE_P (Strings, StringTuningMeasure,
                          ::testing::Values (StretchedString { C2, 0.0002, 0.0 },
                                             StretchedString { C4, 0.0004, -3.0 },
                                             StretchedString { 81, 0.0015, 4.0 },
                                             StretchedString { 96, 0.0, 0.0 }));

TEST (StringTuning, AKeyBetweenRecordingsHasItsRecordingsPartialsMovedByTheInterval)
{
    const auto library = SyntheticPiano().keys (48, 12, 2).lasting (1.0, 0).tone (4, 0.5).layers (1).channels (1).make();
    const StringTuning tuning (library->findSet ("grand_v4"));
    // C4's recording plays D4, two semitones up; C3's plays B2, one down.
    for (const auto& [key, from] : { std::pair { 62, 60 }, std::pair { 47, 48 } })
    {
        const auto& moved = tuning.partialsOf (key);
        const auto& own = tuning.partialsOf (from);
        ASSERT_EQ (moved.count, own.count);
        const double interval = std::pow (2.0, (key - from) / 12.0);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR (own.hz[(size_t) k], hzOf (from) * (k + 1), hzOf (from) * (k + 1) * 0.0003);
            EXPECT_NEAR (moved.hz[(size_t) k], own.hz[(size_t) k] * interval, 0.01);
        }
    }
}

//==============================================================================
// Two engines on a piano of steady, slowly fading tones with six whole-number partials (C2,
// C3, C4 and C5 recorded, every other key played from the nearest), hearing the same MIDI,
// one with the strings ringing along and one without: what the first plays beyond the
// second is the strings'.
class Resonance : public ::testing::Test
{
protected:
    static const std::shared_ptr<orevan::Library>& piano()
    {
        static const auto library =
            SyntheticPiano().keys (C2, 12, 4).lasting (7.0, 0).tone (6, 0.3, 0.0).channels (1).leadIn (0).level (0.05, 0.05).make();
        return library;
    }

    // Plays `seconds`, calling `events` with the engine at every 10 ms boundary (frame count
    // passed), and returns the left channel.
    static std::vector<float> play (float resonance, double seconds, const std::function<void (SoundEngine&, int)>& events,
                                    const std::shared_ptr<orevan::Library>& library = piano())
    {
        SoundEngine engine (library, untrimmedGrand());
        engine.setSampleRate (engineRate);
        engine.ensureCapacity (8192);
        const EngineControls controls { 1.0f, 0.0f, 1.0f, resonance };
        const int total = (int) (seconds * engineRate), step = 480;
        std::vector<float> out ((size_t) total, 0.0f), right ((size_t) step, 0.0f);
        for (int at = 0; at < total; at += step)
        {
            engine.prepareBlock (controls);
            events (engine, at);
            engine.render (out.data() + at, right.data(), std::min (step, total - at));
        }
        return out;
    }

    // The same piano's notes dying fast (by e every third of a second), so that a key held
    // from the start has faded far below hearing by the time the staccato note comes.
    static const std::shared_ptr<orevan::Library>& fadingPiano()
    {
        static const auto library =
            SyntheticPiano().keys (C2, 12, 4).lasting (3.0, 0).tone (6, 3.0, 0.0).channels (1).leadIn (0).make();
        return library;
    }

    static int frame (double seconds) { return (int) std::lround (seconds * engineRate); }

    // Energy at one frequency over a span, through a Hann window.
    static double energyAt (const std::vector<float>& x, double hz, double from, double seconds)
    {
        const int a = frame (from), n = frame (seconds);
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = (0.5 - 0.5 * std::cos (2.0 * pi * i / n)) * x[(size_t) (a + i)];
            re += w * std::cos (2.0 * pi * hz * i / engineRate);
            im += w * std::sin (2.0 * pi * hz * i / engineRate);
        }
        return re * re + im * im;
    }

    static double rms (const std::vector<float>& x, double from, double seconds)
    {
        double sum = 0.0;
        const int a = frame (from), n = frame (seconds);
        for (int i = 0; i < n; ++i)
            sum += (double) x[(size_t) (a + i)] * x[(size_t) (a + i)];
        return std::sqrt (sum / n);
    }

    static std::vector<float> minus (const std::vector<float>& a, const std::vector<float>& b)
    {
        std::vector<float> d (a.size());
        for (size_t i = 0; i < a.size(); ++i)
            d[i] = a[i] - b[i];
        return d;
    }

    static double db (double ratio) { return 20.0 * std::log10 (ratio); }
};

// C4 pressed without a sound at 0 s; C3 struck at 1 s and let go at 1.1 s; no pedal.
std::function<void (SoundEngine&, int)> silentKey (bool withC3, bool holdC4 = true)
{
    return [=] (SoundEngine& engine, int at)
    {
        if (at == 0 && holdC4)
            noteOn (engine, C4, 1);
        if (withC3 && at == 48000)
            noteOn (engine, C3, 90);
        if (withC3 && at == 52800)
            noteOff (engine, C3);
    };
}

TEST_F (Resonance, ASilentlyHeldKeySingsAfterAStaccatoNoteThatSharesItsPartial)
{
    const double c4 = hzOf (C4);
    const auto& fading = fadingPiano();
    const auto with = play (defaultResonance(), 2.6, silentKey (true), fading);
    const auto without = play (defaultResonance(), 2.6, silentKey (false), fading);
    const auto withNoResonance = play (0.0f, 2.6, silentKey (true), fading);
    const auto withoutNoResonance = play (0.0f, 2.6, silentKey (false), fading);
    const auto notHeld = play (defaultResonance(), 2.6, silentKey (true, false), fading);
    const auto staccatoAlone = play (0.0f, 2.6, silentKey (true, false), fading);
    const auto levelDb = [c4] (const std::vector<float>& x, double from)
    { return 10.0 * std::log10 (energyAt (x, c4, from, 1.0)); };

    // Over the second after C3's release, C4's string sings well above its own faint note.
    EXPECT_GT (levelDb (with, 1.1) - levelDb (without, 1.1), 8.0);
    // Without the resonance, nothing but C4's faint note and C3's fading remains there.
    EXPECT_LT (levelDb (withNoResonance, 1.1) - levelDb (with, 1.1), -6.0);
    // Once C3's damper has stopped it (0.4 s after the key is let go), the held string still
    // sings; without the resonance, C3 has left nothing behind beside C4's faint note.
    EXPECT_GT (levelDb (with, 1.5) - levelDb (without, 1.5), 10.0);
    EXPECT_NEAR (levelDb (withNoResonance, 1.5), levelDb (withoutNoResonance, 1.5), 1.0);
    // With C4's key up, its damper stops it: nothing of the strings remains beyond what the
    // piano plays without them, once C3's damper has done its work.
    const auto left = minus (notHeld, staccatoAlone);
    EXPECT_LT (rms (left, 2.0, 0.2), 1.0e-4 * rms (with, 1.1, 0.2));
}

TEST_F (Resonance, APedalledChordBloomsWithTheStringsItDidNotStrike)
{
    const auto chord = [] (SoundEngine& engine, int at)
    {
        if (at == 0)
            pedal (engine, true);
        if (at == 4800)
            for (int key : { C4, E4, G4 })
                noteOn (engine, key, 80);
        if (at == 28800)
            for (int key : { C4, E4, G4 })
                noteOff (engine, key);
    };
    const auto ringing = play (defaultResonance(), 4.0, chord);
    const auto plain = play (0.0f, 4.0, chord);
    const double rise = db (rms (ringing, 2.0, 2.0) / rms (plain, 2.0, 2.0));
    EXPECT_GT (rise, 0.2);
    EXPECT_LT (rise, 4.0);

    // What was added lies where the chord's partials meet those of strings it did not
    // strike: C4 is C3's second partial and C2's fourth, G4 C3's third and C2's sixth; and
    // far more there than a quarter tone away, between the partials.
    const auto added = minus (ringing, plain);
    const double atC4 = energyAt (added, hzOf (C4), 2.0, 2.0), atG4 = energyAt (added, hzOf (G4), 2.0, 2.0);
    const double between = energyAt (added, hzOf (C4) * std::pow (2.0, 0.5 / 12.0), 2.0, 2.0);
    EXPECT_GT (atC4, 100.0 * between);
    EXPECT_GT (atG4, 100.0 * between);
}

TEST_F (Resonance, LiftingThePedalStopsTheRingingWithinASecond)
{
    const auto chordThenLift = [] (SoundEngine& engine, int at)
    {
        if (at == 0)
            pedal (engine, true);
        if (at == 4800)
            for (int key : { C4, E4, G4 })
                noteOn (engine, key, 80);
        if (at == 28800)
            for (int key : { C4, E4, G4 })
                noteOff (engine, key);
        if (at == 144000)
            pedal (engine, false);
    };
    const auto ringing = minus (play (defaultResonance(), 4.1, chordThenLift), play (0.0f, 4.1, chordThenLift));
    const double before = rms (ringing, 2.95, 0.05), after = rms (ringing, 3.95, 0.05);
    ASSERT_GT (before, 1.0e-4);
    EXPECT_LT (db (after / before), -60.0);
}

TEST_F (Resonance, AtZeroTheStringsNeverWake)
{
    SoundEngine engine (piano(), untrimmedGrand());
    engine.setSampleRate (engineRate);
    engine.ensureCapacity (512);
    std::vector<float> l (512), r (512);
    const EngineControls off { 1.0f, 0.2f, 0.7f, 0.0f };
    for (int block = 0; block < 200; ++block)
    {
        engine.prepareBlock (off);
        if (block == 1)
        {
            pedal (engine, true);
            for (int key : { C2, C3, C4, E4, G4 })
                noteOn (engine, key, 100);
        }
        engine.render (l.data(), r.data(), 512);
        ASSERT_EQ (engine.getResonance().countRingingStrings(), 0) << "block " << block;
        ASSERT_TRUE (engine.getResonance().isAtRest());
    }
}

TEST_F (Resonance, AtFullResonanceTheRingingStaysBoundedAndDiesWithThePiano)
{
    // Every key struck hard and held under the pedal, then a storm of repeated notes, then
    // silence: the strings' part never exceeds the stage's ceiling, and once the notes stop
    // it only falls.
    std::mt19937 random (7);
    const auto storm = [&] (SoundEngine& engine, int at)
    {
        if (at == 0)
        {
            pedal (engine, true);
            for (int key = 21; key <= 108; ++key)
                noteOn (engine, key, 127);
        }
        if (at > 48000 && at < 144000)
            noteOn (engine, 21 + (int) (random() % 88), 100 + (int) (random() % 28));
        if (at == 144000)
            send (engine, { 0xB0, 120, 0 });
    };
    const auto full = play (1.0f, 5.0, storm);
    random.seed (7);
    const auto none = play (0.0f, 5.0, storm);
    const auto strings = minus (full, none);
    float peak = 0.0f;
    for (float x : strings)
    {
        ASSERT_TRUE (std::isfinite (x));
        peak = std::max (peak, std::abs (x));
    }
    EXPECT_LE (peak, StringResonance::ceiling * 1.5f);  // and the tone filter's own overshoot
    EXPECT_LT (rms (strings, 3.5, 0.1), rms (strings, 3.1, 0.1));
    EXPECT_LT (rms (strings, 4.9, 0.1), 1.0e-5);
}

TEST_F (Resonance, TheStringsRestWhenTheDampersAreDown)
{
    SoundEngine engine (piano(), untrimmedGrand());
    engine.setSampleRate (engineRate);
    engine.ensureCapacity (512);
    std::vector<float> l (512), r (512);
    const EngineControls on { 1.0f, 0.0f, 1.0f, 1.0f };
    engine.prepareBlock (on);
    noteOn (engine, C3, 100);  // no pedal: only C3's own string is free, and it sounds itself
    for (int block = 0; block < 20; ++block)
    {
        engine.prepareBlock (on);
        engine.render (l.data(), r.data(), 512);
    }
    EXPECT_FALSE (engine.getResonance().isStringFree (C4));
    EXPECT_EQ (engine.getResonance().stringLevel (C4), 0.0f);
    noteOff (engine, C3);
    for (int block = 0; block < 200; ++block)
    {
        engine.prepareBlock (on);
        engine.render (l.data(), r.data(), 512);
    }
    EXPECT_TRUE (engine.getResonance().isAtRest());
}

//==============================================================================
// The vector banks run their slots in groups of 32, 16, 8 and 4, and passes of 64 steps:
// runs of every remainder, a pass longer than that, and a second call that carries the
// state on must all ring as the plain loop does, and slots outside the runs stay untouched.
TEST (ResonatorBank, EveryPathRingsAsThePlainLoopDoes)
{
    constexpr int numSlots = 160;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> c1 (numSlots), c2 (numSlots), gain (numSlots), start1 (numSlots), start2 (numSlots);
    for (int i = 0; i < numSlots; ++i)
    {
        const float r = 0.99f + 0.0099f * unit (random), w = 0.05f + 2.5f * unit (random);
        c1[(size_t) i] = 2.0f * r * std::cos (w);
        c2[(size_t) i] = r * r;
        gain[(size_t) i] = 0.01f * unit (random);
        start1[(size_t) i] = unit (random) - 0.5f;
        start2[(size_t) i] = unit (random) - 0.5f;
    }
    const std::vector<std::array<int, 2>> runs { { 0, 4 }, { 8, 20 }, { 24, 60 }, { 64, 136 }, { 140, 160 } };
    std::vector<float> inputs (400);
    for (auto& x : inputs)
        x = unit (random) - 0.5f;

    struct Rung
    {
        std::vector<float> out, y1, y2;
    };
    const auto ring = [&] (const ResonatorBank& bank)
    {
        Rung rung { std::vector<float> (inputs.size()), start1, start2 };
        const ResonatorSlots slots { c1.data(), c2.data(), gain.data(), rung.y1.data(), rung.y2.data() };
        bank.ring (slots, runs.data(), (int) runs.size(), inputs.data(), rung.out.data(), 300);
        bank.ring (slots, runs.data(), (int) runs.size(), inputs.data() + 300, rung.out.data() + 300, 100);
        return rung;
    };

    const auto plain = ring (scalarResonatorBank());
    float loudest = 0.0f;
    for (const float y : plain.out)
        loudest = std::max (loudest, std::abs (y));
    ASSERT_GT (loudest, 0.1f);
    for (int slot : { 4, 5, 6, 7, 20, 23, 60, 63, 136, 139 })
    {
        EXPECT_EQ (plain.y1[(size_t) slot], start1[(size_t) slot]) << slot;
        EXPECT_EQ (plain.y2[(size_t) slot], start2[(size_t) slot]) << slot;
    }

    for (const auto* bank : { &sse2ResonatorBank(), &avx2ResonatorBank(), &bestResonatorBank() })
    {
        SCOPED_TRACE (bank->name);
        const auto rung = ring (*bank);
        for (size_t t = 0; t < inputs.size(); ++t)
            ASSERT_NEAR (rung.out[t], plain.out[t], 1.0e-5f * loudest) << "step " << t;
        for (size_t i = 0; i < (size_t) numSlots; ++i)
        {
            ASSERT_NEAR (rung.y1[i], plain.y1[i], 1.0e-5f) << "slot " << i;
            ASSERT_NEAR (rung.y2[i], plain.y2[i], 1.0e-5f) << "slot " << i;
        }
    }
}

} // namespace
} // namespace tessarel
