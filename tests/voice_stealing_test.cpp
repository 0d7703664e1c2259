// Stealing when all 64 voices are busy: the voice quietest now goes, never a note struck in
// the same block, and it fades out over 5 ms instead of stopping dead.

#include "SoundEngineSupport.h"
#include "common/Exact.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using tessarel::EngineControls;
using tessarel::SoundEngine;
using tessarel::SyntheticPiano;
using tessarel::Voice;
using namespace tessarel::testing;

namespace
{

// Reverb off and the tone wide open: the output is the voices, mixed.
constexpr EngineControls plainControls { 1.0f, 0.0f, 1.0f };

// Steady single sines, long enough to ring through every test.
std::shared_ptr<orevan::Library> sinePiano()
{
    static auto library = SyntheticPiano().lasting (1.0, 0).leadIn (0).tone (1, 0.0).make();
    return library;
}

struct Played
{
    std::vector<float> left, right;
};

// 64 notes held by the pedal (keys 21 … 84, the first the softest), a block later the
// chord on one sample, then 20 ms more.
class FullEngine
{
public:
    explicit FullEngine (bool fill) : engine (sinePiano(), untrimmedGrand())
    {
        engine.setSampleRate (engineRate);
        engine.ensureCapacity (8192);
        engine.prepareBlock (plainControls);
        pedal (engine, true);
        if (fill)
            for (int i = 0; i < SoundEngine::numVoices; ++i)
                noteOn (engine, 21 + i, i == 0 ? 30 : 90);
        render (4800);
        engine.prepareBlock (plainControls);
    }

    void render (int frames)
    {
        std::vector<float> l ((size_t) frames), r ((size_t) frames);
        engine.render (l.data(), r.data(), frames);
        out.left.insert (out.left.end(), l.begin(), l.end());
        out.right.insert (out.right.end(), r.begin(), r.end());
    }

    SoundEngine engine;
    Played out;
};

const std::array<int, 4> chord { 72, 76, 79, 84 }; // C5 E5 G5 C6

TEST (VoiceStealing, AChordStruckOnOneSampleKeepsAllItsNotes)
{
    FullEngine full (true);
    FullEngine alone (false);
    for (auto* e : { &full, &alone })
        for (int note : chord)
            noteOn (e->engine, note, 100);

    EXPECT_EQ (full.engine.countActiveVoices(), SoundEngine::numVoices);
    for (int note : chord)
    {
        SCOPED_TRACE (note);
        const Voice* inFull = findVoice (full.engine, note, false);
        const Voice* inAlone = findVoice (alone.engine, note, false);
        ASSERT_NE (inFull, nullptr);
        ASSERT_NE (inAlone, nullptr);
        EXPECT_EQ (inFull->sample, inAlone->sample);
        EXPECT_EQ (inFull->target, inAlone->target);
    }

    // Four of the held notes make way, the softest first: key 21, struck at velocity 30.
    int fading = 0;
    for (int i = 0; i < SoundEngine::numSlots; ++i)
        fading += full.engine.getVoice (i).active && full.engine.getVoice (i).stolen;
    EXPECT_EQ (fading, 4);
    EXPECT_EQ (findVoice (full.engine, 21, false), nullptr);

    // A block later the chord has sounded, and stays, whoever comes next.
    full.render (480);
    full.engine.prepareBlock (plainControls);
    noteOn (full.engine, 30, 127);
    for (int note : chord)
        EXPECT_NE (findVoice (full.engine, note, false), nullptr) << note;
}

TEST (VoiceStealing, TheQuietestNowGoesTheOldestAmongEquals)
{
    // The note struck softest goes first …
    FullEngine full (true);
    noteOn (full.engine, 100, 90);
    EXPECT_EQ (findVoice (full.engine, 21, false), nullptr);

    // … and, a block later, whichever sounds quietest at that moment (its level times its
    // recording's loudness where it plays), the earliest struck among equals.
    full.render (480);
    full.engine.prepareBlock (plainControls);
    const Voice* quietest = nullptr;
    for (int i = 0; i < SoundEngine::numSlots; ++i)
    {
        const auto& v = full.engine.getVoice (i);
        if (v.active && ! v.stolen
            && (quietest == nullptr || v.loudnessNow() < quietest->loudnessNow()
                || (tessarel::exactlyEqual (v.loudnessNow(), quietest->loudnessNow()) && v.serial < quietest->serial)))
            quietest = &v;
    }
    ASSERT_NE (quietest, nullptr);
    const int note = quietest->note;
    noteOn (full.engine, 101, 90);
    EXPECT_TRUE (quietest->stolen);
    EXPECT_EQ (findVoice (full.engine, note, false), nullptr);
}

TEST (VoiceStealing, TheStolenNoteFadesInFiveMillisecondsWithoutAClick)
{
    // The same 64 notes with and without the steal; what differs is the new note coming in
    // and the stolen one going out.
    FullEngine stolen (true);
    FullEngine kept (true);
    const Voice* victim = findVoice (stolen.engine, 21, false);
    ASSERT_NE (victim, nullptr);
    const auto& take = victim->sample->audio;
    const float victimNow = std::abs (take.getSample (0, (int) victim->position)) * victim->level;
    const float victimPeak = take.getMagnitude (0, 0, take.getNumSamples()) * victim->level;
    ASSERT_GT (victimNow, 0.3f * victimPeak) << "the steal should fall where a cut would be heard";

    noteOn (stolen.engine, 24, 40);
    const Voice* fresh = findVoice (stolen.engine, 24, false);
    ASSERT_NE (fresh, nullptr);
    const float freshPeak = fresh->target * fresh->sample->audio.getMagnitude (0, 0, fresh->sample->audio.getNumSamples());
    const int start = (int) stolen.out.left.size();
    stolen.render (960);
    kept.render (960);

    // Per frame the fade may move the stolen note by its level over 240 frames, the
    // attack the new one by its level over 72, and each sine by its own slope (A0, C1).
    const double slope = [] (int note)
    { return 2.0 * M_PI * 440.0 * std::pow (2.0, (note - 69) / 12.0) / engineRate; }(24);
    const double allowed = victimPeak * (1.0 / 240.0 + slope) + freshPeak * (1.0 / 72.0 + slope);
    double worst = 0.0;
    for (size_t i = (size_t) start + 1; i < stolen.out.left.size(); ++i)
    {
        const double d0 = stolen.out.left[i - 1] - kept.out.left[i - 1];
        const double d1 = stolen.out.left[i] - kept.out.left[i];
        worst = std::max (worst, std::abs (d1 - d0));
    }
    EXPECT_LE (worst, allowed * 1.05) << "a cut would jump by about " << victimNow;
    EXPECT_LT (allowed, 0.25 * victimNow);

    // After 5 ms the stolen note is gone and its slot free again.
    for (int i = 0; i < SoundEngine::numSlots; ++i)
        EXPECT_FALSE (stolen.engine.getVoice (i).active && stolen.engine.getVoice (i).stolen);
}

} // namespace
