// Which voice makes way when a pool is full, on voices set up by hand: no engine, no library.
// A note's loudness now is its envelope (or, in its attack, the level it rises to) times its
// take's loudness where it plays; the quietest goes, the oldest among equals, never one
// started in the current block; the stolen note fades out over 5 ms in a spare slot.

#include "sound/VoiceAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tessarel::Voice;
using tessarel::VoiceAllocator;

namespace
{

constexpr double rate = 48000.0;
constexpr int hop = orevan::NoteSample::loudnessHop;

// A take whose loudness steps down by halves every hop, then falls silent: where a voice
// reads it decides how loud it is.
const orevan::NoteSample& steppedTake()
{
    static const orevan::NoteSample take = []
    {
        orevan::NoteSample t;
        t.loudness = { 1.0f, 0.5f, 0.25f, 0.0f };
        return t;
    }();
    return take;
}

enum class Shape
{
    steady,     // its attack over, at its peak
    rising,     // ten frames into its attack, a long way below its peak
    releasing   // at its peak, then released by half a frame for two frames: a quarter of it
};

struct Held
{
    float peak;
    int bin = 0;              // which stretch of the take it plays
    Shape shape = Shape::steady;
    float blendRatio = 0.0f;  // a second take at full loudness, playing along at this ratio
};

// Slots for `sounding` notes and `spare` fading ones, and the allocator over them.
class Pool
{
public:
    Pool (int sounding, int spare) : slots ((size_t) (sounding + spare)), allocator (slots.data(), sounding + spare, sounding)
    {
        allocator.setSampleRate (rate);
        allocator.startBlock();
    }

    Voice& strike (int note, const Held& held)
    {
        auto& v = allocator.take (note, 0.5f);
        v.play (steppedTake(), held.bin * hop + 10.0, 1.0);
        if (held.blendRatio > 0.0f)
            v.playAlong (steppedTake(), 10.0, 1.0, held.blendRatio, 0.0f);
        v.strike (held.peak, rate);
        return v;
    }

    // Voices struck in an earlier block (keys from `firstKey` up), brought to their shapes
    // by their own envelopes.
    void hold (const std::vector<Held>& notes, int firstKey = 40)
    {
        int note = firstKey;
        for (const auto& held : notes)
        {
            auto& v = strike (note++, held);
            if (held.shape == Shape::rising)
            {
                v.runEnvelope (scratch, 10);
                EXPECT_LT (v.level, 0.5f * held.peak);
                continue;
            }
            v.runEnvelope (scratch, 200);
            EXPECT_EQ (v.level, held.peak);
            if (held.shape == Shape::releasing)
            {
                v.release (0.5f);
                v.runEnvelope (scratch, 2);
                EXPECT_EQ (v.level, 0.25f * held.peak);
            }
        }
        allocator.startBlock();
    }

    const Voice* find (int note) const
    {
        for (const auto& v : slots)
            if (v.active && v.note == note)
                return &v;
        return nullptr;
    }

    int slotOf (int note) const { return (int) (find (note) - slots.data()); }

    std::vector<Voice> slots;
    VoiceAllocator allocator;
    float scratch[512] {};
};

//==============================================================================
struct VictimCase
{
    const char* name;
    std::vector<Held> held;  // struck in this order, keys 40, 41, …
    int victim;              // which of them goes
};

class VoiceAllocatorVictim : public ::testing::TestWithParam<VictimCase> {};

TEST_P (VoiceAllocatorVictim, TheQuietestNowGoes)
{
    const auto& c = GetParam();
    Pool pool ((int) c.held.size(), 2);
    pool.hold (c.held);

    pool.strike (90, { 0.9f });
    for (int i = 0; i < (int) c.held.size(); ++i)
    {
        const auto& v = pool.slots[(size_t) i];
        EXPECT_EQ (v.stolen, i == c.victim) << "key " << 40 + i;
        EXPECT_TRUE (v.active) << "a stolen note fades in its own slot";
    }
    EXPECT_EQ (pool.allocator.countSounding(), (int) c.held.size());
}

// Loudness now, worked out by hand from the peak, the shape and the take's stretch
// (1, 0.5, 0.25, 0 by bin) — the victim is the smallest, the earlier struck on a tie.
INSTANTIATE_TEST_SUITE_P (
    Cases, VoiceAllocatorVictim,
    ::testing::Values (
        // 0.8 × 0.25 = 0.2 against 0.3, 0.25, 0.9: a loud envelope on a quiet stretch.
        VictimCase { "EnvelopeTimesTake", { { 0.8f, 2 }, { 0.3f, 0 }, { 0.5f, 1 }, { 0.9f, 0 } }, 0 },
        // Ten frames into its attack towards 0.9 it counts as 0.9; 0.4 is the quietest.
        VictimCase { "AttackCountsAtItsPeak", { { 0.9f, 0, Shape::rising }, { 0.4f }, { 0.6f }, { 0.7f } }, 1 },
        // Released to a quarter of 0.8 it is 0.2, under the steady 0.3.
        VictimCase { "ReleaseCountsWhereItHasFallen", { { 0.9f }, { 0.8f, 0, Shape::releasing }, { 0.3f }, { 0.5f } }, 1 },
        // Past the take's measured stretch it is silent, however high its envelope.
        VictimCase { "TakeRunOutIsSilent", { { 0.2f }, { 0.9f, 3 }, { 0.5f }, { 0.6f } }, 1 },
        // 0.5 × (1 + 0.5 × 1) = 0.75 with its blend, so the plain 0.6 goes.
        VictimCase { "BlendAddsToTheTake", { { 0.5f, 0, Shape::steady, 0.5f }, { 0.6f }, { 0.9f }, { 0.7f } }, 1 },
        // 1.0 × 0.5 and 0.5 × 1.0 are both exactly 0.5: the earlier struck goes.
        VictimCase { "EqualsTheEarlier", { { 0.9f }, { 1.0f, 1 }, { 0.5f, 0 }, { 0.8f } }, 1 },
        VictimCase { "EqualsTheEarlierEitherWay", { { 0.9f }, { 0.5f, 0 }, { 1.0f, 1 }, { 0.8f } }, 1 }),
    [] (const ::testing::TestParamInfo<VictimCase>& test) { return std::string (test.param.name); });

//==============================================================================
TEST (VoiceAllocator, TheOldestByStrikeNotBySlot)
{
    Pool pool (4, 2);
    pool.hold ({ { 0.5f }, { 0.5f }, { 0.5f }, { 0.5f } });

    // Key 40 ends; key 50 takes its slot, the first, as the newest of four equals.
    pool.slots[0].silence();
    pool.hold ({ { 0.5f } }, 50);
    ASSERT_EQ (pool.slotOf (50), 0);

    pool.strike (90, { 0.5f });
    EXPECT_FALSE (pool.slots[0].stolen);
    EXPECT_TRUE (pool.slots[1].stolen);
    EXPECT_FALSE (pool.slots[2].stolen);
    EXPECT_FALSE (pool.slots[3].stolen);
}

TEST (VoiceAllocator, AChordSofterThanTheHeldNotesKeepsAllItsNotes)
{
    Pool pool (4, 4);
    pool.hold ({ { 0.8f }, { 0.6f }, { 0.7f }, { 0.9f } });

    // Each new note is the quietest in the pool as soon as it is struck, and is spared.
    const int chord[] { 60, 64, 67 };
    for (int note : chord)
        pool.strike (note, { 0.1f });

    for (int note : chord)
    {
        ASSERT_NE (pool.find (note), nullptr) << note;
        EXPECT_FALSE (pool.find (note)->stolen) << note;
    }
    // The held notes go quietest first: 0.6, 0.7, 0.8; the 0.9 stays.
    EXPECT_TRUE (pool.slots[1].stolen);
    EXPECT_TRUE (pool.slots[2].stolen);
    EXPECT_TRUE (pool.slots[0].stolen);
    EXPECT_FALSE (pool.slots[3].stolen);
    EXPECT_EQ (pool.allocator.countSounding(), 4);

    // A block later the chord is fair game like any other note.
    pool.allocator.startBlock();
    pool.strike (70, { 0.9f });
    EXPECT_TRUE (pool.find (60)->stolen);
}

TEST (VoiceAllocator, OnlyWhenEveryNoteIsThisBlocksDoesOneOfThemGo)
{
    Pool pool (4, 2);
    int key = 40;
    for (const float peak : { 0.9f, 0.5f, 0.7f, 0.8f })
        pool.strike (key++, { peak });

    pool.strike (90, { 0.9f });
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (pool.slots[(size_t) i].stolen, i == 1) << i;
}

//==============================================================================
struct FadeCase
{
    double sampleRate;
    double frames;  // 5 ms at that rate
};

class VoiceAllocatorFade : public ::testing::TestWithParam<FadeCase> {};

TEST_P (VoiceAllocatorFade, TheStolenNoteFadesOverFiveMillisecondsInASpareSlot)
{
    Pool pool (4, 2);
    pool.allocator.setSampleRate (GetParam().sampleRate);
    pool.hold ({ { 0.9f }, { 0.4f }, { 0.8f }, { 0.7f } });

    pool.strike (90, { 0.9f });
    EXPECT_EQ (pool.slotOf (90), 4) << "the first spare slot";

    auto& victim = pool.slots[1];
    ASSERT_TRUE (victim.active && victim.stolen && victim.releasing);
    EXPECT_EQ (victim.note, 41);

    // A straight line from 0.4 to silence, ending after 5 ms.
    const auto fade = victim.runEnvelope (pool.scratch, 512);
    EXPECT_TRUE (fade.dies);
    EXPECT_NEAR (fade.alive, GetParam().frames, 1);
    EXPECT_NEAR (fade.levels[0], 0.4 * (1.0 - 1.0 / GetParam().frames), 1e-6);
    for (int k = 1; k < fade.alive; ++k)
        EXPECT_LT (fade.levels[k], fade.levels[k - 1]);
}

INSTANTIATE_TEST_SUITE_P (Rates, VoiceAllocatorFade,
                          ::testing::Values (FadeCase { 44100.0, 220.5 }, FadeCase { 48000.0, 240.0 }, FadeCase { 96000.0, 480.0 }));

TEST (VoiceAllocator, WithEverySpareSlotFadingTheOneNearestSilenceMakesRoom)
{
    Pool pool (2, 1);
    pool.hold ({ { 0.8f }, { 0.6f } });

    // Key 41 (0.6) makes way and fades in its slot; the new note takes the spare one.
    pool.strike (50, { 0.9f });
    EXPECT_EQ (pool.slotOf (50), 2);
    ASSERT_TRUE (pool.slots[1].stolen);
    pool.slots[1].runEnvelope (pool.scratch, 24);  // a tenth of its fade

    // Next block, key 40 (0.8) is the quietest sounding; with no free slot, the fading key
    // 41, now below 0.6, ends at once, and its slot plays the new note.
    pool.allocator.startBlock();
    pool.strike (51, { 0.9f });
    EXPECT_EQ (pool.slotOf (51), 1);
    EXPECT_TRUE (pool.slots[0].stolen) << "key 40 fades out";
    EXPECT_FALSE (pool.slots[2].stolen);
    EXPECT_EQ (pool.allocator.countSounding(), 2);
}

TEST (VoiceAllocator, ANewNoteIsBegunFresh)
{
    Pool pool (2, 1);
    pool.hold ({ { 0.8f, 0, Shape::releasing } });
    pool.slots[0].silence();

    auto& v = pool.allocator.take (72, 0.25f);
    EXPECT_EQ (&v, &pool.slots[0]);
    EXPECT_EQ (v.note, 72);
    EXPECT_EQ (v.velocity, 0.25f);
    EXPECT_EQ (v.level, 0.0f);
    EXPECT_FALSE (v.releasing || v.stolen || v.active);
    EXPECT_EQ (v.startBlock, pool.allocator.currentBlock());
}

} // namespace
