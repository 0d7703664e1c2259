// The release sounds on hand-built voices and takes, no engine: every damper fall is answered
// once, at a level that follows the note's strike and how far it has rung away, in a pool of
// their own that holds 16 at once.

#include "sound/ReleaseSounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using tessarel::ReleaseSounds;
using tessarel::Voice;
using tessarel::Voices;

namespace
{

constexpr double rate = 48000.0;

orevan::NoteSample takeOf (int root, float attackPeak, std::vector<float> loudness)
{
    orevan::NoteSample t;
    t.rootNote = root;
    t.sampleRate = rate;
    t.attackPeak = attackPeak;
    t.loudness = std::move (loudness);
    return t;
}

// A second is 46.9 hops in: a note whose take keeps its loudness has rung away exactly as
// far as one held a second.
const orevan::NoteSample& evenNote()
{
    static const auto take = takeOf (60, 0.8f, std::vector<float> (100, 0.5f));
    return take;
}
// Four times louder where it starts than a second in: struck and let go at once.
const orevan::NoteSample& fallingNote()
{
    static const auto take = []
    {
        std::vector<float> loudness (100, 0.25f);
        std::fill (loudness.begin(), loudness.begin() + 10, 1.0f);
        return takeOf (60, 0.8f, loudness);
    }();
    return take;
}

struct Fixture
{
    Fixture()
    {
        set.samples.push_back (takeOf (60, 0.5f, { 0.1f }));
        releases.setSampleRate (rate);
        releases.startBlock();
    }

    // Key `note` struck at `peak` on `take`, at its peak by now.
    Voice& hold (int slot, int note, const orevan::NoteSample& take, float peak)
    {
        auto& v = notes[(size_t) slot];
        v.begin (note, 0.5f, 1, (uint64_t) slot + 1);
        v.play (take, 0.0, 1.0);
        v.strike (peak, rate);
        v.runEnvelope (scratch, 200);
        return v;
    }

    float releaseGain() const
    {
        for (int i = 0; i < ReleaseSounds::numSlots; ++i)
            if (releases[i].active)
                return releases[i].target;
        return 0.0f;
    }

    orevan::SampleSet set;
    ReleaseSounds releases { &set };
    Voices notes {};
    float scratch[256] {};
};

TEST (ReleaseSounds, EveryDamperFallIsAnsweredOnce)
{
    Fixture f;
    auto& v = f.hold (0, 60, evenNote(), 0.6f);
    f.releases.answerDamperFalls (f.notes);
    EXPECT_EQ (f.releases.countSounding(), 0) << "no damper has fallen yet";

    v.damp (0.999f);
    f.releases.answerDamperFalls (f.notes);
    f.releases.answerDamperFalls (f.notes);
    EXPECT_EQ (f.releases.countSounding(), 1);

    // Caught by the pedal and let go again: a second fall, a second sound.
    v.catchRinging();
    v.damp (0.999f);
    f.releases.answerDamperFalls (f.notes);
    EXPECT_EQ (f.releases.countSounding(), 2);
}

TEST (ReleaseSounds, AStolenNoteGetsNoReleaseSound)
{
    Fixture f;
    auto& v = f.hold (0, 60, evenNote(), 0.6f);
    v.damp (0.999f);
    v.fadeOut (240.0f);
    f.releases.answerDamperFalls (f.notes);
    EXPECT_EQ (f.releases.countSounding(), 0);
}

struct LevelCase
{
    const char* name;
    bool falling;     // the take four times louder now than a second in
    float heldLevel;  // the note's level now, against its strike at 0.6
    float ringing;    // how far the note has rung against one held a second, capped at 2
};

class ReleaseSoundsLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P (ReleaseSoundsLevel, FollowsTheStrikeAndTheRinging)
{
    const auto& c = GetParam();
    Fixture f;
    auto& v = f.hold (0, 60, c.falling ? fallingNote() : evenNote(), 0.6f);
    if (c.heldLevel < 0.6f)
    {
        v.release (c.heldLevel / 0.6f);
        v.runEnvelope (f.scratch, 1);
        v.catchRinging();
    }
    v.damp (0.999f);
    f.releases.answerDamperFalls (f.notes);

    // The note's attack peak (0.8 at a strike of 0.6) 25 dB down, through the release
    // take's own peak (0.5), scaled by the ringing.
    const double expected = 0.6 * 0.8 * std::pow (10.0, -25.0 / 20.0) / 0.5 * c.ringing;
    EXPECT_NEAR (f.releaseGain(), expected, 1e-6 * expected);
    EXPECT_EQ (f.releases[0].sample, &f.set.samples[0]);
    EXPECT_EQ (f.releases[0].note, 60);
}

INSTANTIATE_TEST_SUITE_P (Cases, ReleaseSoundsLevel,
                          ::testing::Values (LevelCase { "AsAfterASecond", false, 0.6f, 1.0f },
                                             LevelCase { "HalfRungAway", false, 0.3f, 0.5f },
                                             LevelCase { "LetGoAtOnceCapped", true, 0.6f, 2.0f }),
                          [] (const ::testing::TestParamInfo<LevelCase>& test) { return std::string (test.param.name); });

TEST (ReleaseSounds, SixteenSoundAtOnceAndTheRestFadeInSpareSlots)
{
    Fixture f;
    for (int i = 0; i < 20; ++i)
        f.hold (i, 40 + i, evenNote(), 0.6f).damp (0.999f);
    f.releases.answerDamperFalls (f.notes);

    EXPECT_EQ (f.releases.countSounding(), ReleaseSounds::maxSounding);
    int fading = 0;
    for (int i = 0; i < ReleaseSounds::numSlots; ++i)
        fading += f.releases[i].active && f.releases[i].stolen;
    EXPECT_EQ (fading, 4);
}

TEST (ReleaseSounds, NoTakesPlayNothing)
{
    ReleaseSounds none { nullptr };
    none.setSampleRate (rate);
    Voices notes {};
    notes[0].begin (60, 0.5f, 1, 1);
    notes[0].play (evenNote(), 0.0, 1.0);
    notes[0].strike (0.6f, rate);
    notes[0].damp (0.999f);
    none.answerDamperFalls (notes);
    EXPECT_EQ (none.countSounding(), 0);
    EXPECT_FALSE (none.anyActive());
}

} // namespace
