#include "harmony/Chords.h"
#include "harmony/Voicing.h"

#include <benchmark/benchmark.h>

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
