#include "harmony/ChordRecogniser.h"
#include "harmony/Chords.h"
#include "harmony/Voicing.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tessarel;

// One chord press: the voice-leading search that runs inside the audio callback.
static void BM_VoiceChordPerPress (benchmark::State& state)
{
    const int voicing = (int) state.range (0);
    ChordTones tones[8];
    for (int s = 0; s < 8; ++s)
        tones[s] = stripChordTones ({ 0, false }, s);

    CloseChord previous;
    int strip = 0;
    for (auto _ : state)
    {
        // A walk through the strips so every press leads from a different chord.
        auto chord = voiceChord (tones[strip], voicing, previous);
        benchmark::DoNotOptimize (chord);
        strip = (strip + 3) & 7;
    }
}
BENCHMARK (BM_VoiceChordPerPress)->Arg (0)->Arg (1)->Arg (2);

// Reading the left hand: a walk through chords of three to six keys, slash chords and
// sets that read as no chord, then every key of the piano at once.
static void BM_RecogniseChord (benchmark::State& state)
{
    const std::vector<std::vector<int>> hands {
        { 40, 43, 48 }, { 45, 48, 52, 55 }, { 43, 47, 50, 53 }, { 44, 48, 51 }, { 38, 48, 52, 55 },
        { 43, 50, 53, 57, 60 }, { 43, 47, 53, 57, 64 }, { 48, 49, 50 }, { 36, 48, 60, 64, 67, 71 },
    };
    std::vector<KeySet> sets;
    for (const auto& hand : hands)
    {
        KeySet keys;
        for (int note : hand)
            keys.add (note);
        sets.push_back (keys);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        auto chord = recogniseChord (sets[i]);
        benchmark::DoNotOptimize (chord);
        i = i + 1 == sets.size() ? 0 : i + 1;
    }
}
BENCHMARK (BM_RecogniseChord);

static void BM_RecogniseEveryKeyAtOnce (benchmark::State& state)
{
    KeySet all;
    for (int note = 21; note <= 108; ++note)
        all.add (note);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (all);
        auto chord = recogniseChord (all);
        benchmark::DoNotOptimize (chord);
    }
}
BENCHMARK (BM_RecogniseEveryKeyAtOnce);
