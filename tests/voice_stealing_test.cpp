// Stealing when all 64 voices are busy: the voice quietest now goes, never a note struck in
// the same block, and it fades out over 5 ms instead of stopping dead.

#include "SoundEngineSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

const std::array<int, 4> chord { 96, 100, 103, 108 }; // C7 E7 G7 C8, above every held key

TEST (VoiceStealing, AChordStruckOnOneSampleKeepsAllItsNotes)
{
    // Struck softer than every held note: a chord note would be the quietest of all, were
    // the notes struck in this block not spared.
    FullEngine full (true);
    FullEngine alone (false);
    for (auto* e : { &full, &alone })
        for (int note : chord)
            noteOn (e->engine, note, 20);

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

    // A block later the chord has sounded and is spared no more: struck softest, one of its
    // notes makes way for the next, and every note held at 90 stays.
    full.render (480);
    full.engine.prepareBlock (plainControls);
    const auto countHeld = [&]
    {
        int held = 0;
        for (int note = 22; note < 21 + SoundEngine::numVoices; ++note)
            held += findVoice (full.engine, note, false) != nullptr;
        return held;
    };
    int sounding = 0;
    for (int i = 0; i < SoundEngine::numSlots; ++i)
        sounding += full.engine.getVoice (i).active && ! full.engine.getVoice (i).stolen;
    ASSERT_EQ (sounding, SoundEngine::numVoices) << "the next note must take a voice";
    const int heldBefore = countHeld();
    noteOn (full.engine, 90, 127);
    int chordLeft = 0;
    for (int note : chord)
        chordLeft += findVoice (full.engine, note, false) != nullptr;
    EXPECT_EQ (chordLeft, (int) chord.size() - 1);
    EXPECT_EQ (countHeld(), heldBefore);
}

// Single sines fading by e every third of a second, two and a half seconds long.
std::shared_ptr<orevan::Library> fadingPiano()
{
    static auto library = SyntheticPiano().lasting (2.5, 0).leadIn (0).tone (1, 3.0).channels (1).make();
    return library;
}

class FadingEngine
{
public:
    FadingEngine() : engine (fadingPiano(), untrimmedGrand())
    {
        engine.setSampleRate (engineRate);
        engine.ensureCapacity (8192);
        engine.prepareBlock (plainControls);
        pedal (engine, true);
    }

    // Renders in blocks of 480 frames; the loudest sample of the left channel.
    float peakOver (int frames)
    {
        std::vector<float> l (480), r (480);
        float peak = 0.0f;
        for (; frames > 0; frames -= 480)
        {
            engine.render (l.data(), r.data(), std::min (frames, 480));
            engine.prepareBlock (plainControls);
            for (float x : l)
                peak = std::max (peak, std::abs (x));
        }
        return peak;
    }

    SoundEngine engine;
};

TEST (VoiceStealing, TheQuietestNowGoesNotTheSoftestStruck)
{
    // A0 (a recording's own key, so it fades at the recording's rate) struck hardest, then
    // left for 1.5 s to fade by e^-4.5, 39 dB; then the other 63 keys struck at 60. Struck
    // the hardest, A0 is now the quietest: the ear's check below measures it.
    constexpr int old = 21, oldVelocity = 127, freshVelocity = 60;

    FadingEngine full;
    noteOn (full.engine, old, oldVelocity);
    full.peakOver (72000);
    for (int i = 1; i < SoundEngine::numVoices; ++i)
        noteOn (full.engine, old + i, freshVelocity);
    full.peakOver (480);
    ASSERT_EQ (full.engine.countActiveVoices(), SoundEngine::numVoices);

    // What the ear hears agrees: A0 alone at that moment against one fresh key alone.
    FadingEngine oldAlone, freshAlone;
    noteOn (oldAlone.engine, old, oldVelocity);
    oldAlone.peakOver (72000);
    noteOn (freshAlone.engine, old + 12, freshVelocity);
    freshAlone.peakOver (480);
    EXPECT_LT (oldAlone.peakOver (480) * 2.0f, freshAlone.peakOver (480));

    noteOn (full.engine, 100, 60);
    const Voice* stillOld = findVoice (full.engine, old, false);
    EXPECT_EQ (stillOld, nullptr) << "A0 should have made way";
    for (int i = 1; i < SoundEngine::numVoices; ++i)
        EXPECT_NE (findVoice (full.engine, old + i, false), nullptr) << old + i;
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
