#include "harmony/Voicing.h"

#include <cmath>
#include <cstdlib>

namespace tessarel
{
namespace
{
    constexpr int lowestBottom = 52;   // E3
    constexpr int highestBottom = 64;  // E4
    constexpr int centreNote = 62;     // D4: the triad's centre is pulled towards it

    // Smallest MIDI note at or above `from` with the given pitch class.
    int noteAtOrAbove (int from, int pitchClass)
    {
        return from + (((pitchClass - from) % 12) + 12) % 12;
    }
} // namespace

VoicedChord voiceChord (const ChordTones& tones, int voicing, Triad& previous)
{
    Triad best;
    double bestCost = 1e9;

    for (int inversion = 0; inversion < 3; ++inversion)
    {
        for (int bottom = lowestBottom; bottom <= highestBottom; ++bottom)
        {
            Triad candidate;
            int cursor = bottom;
            for (int k = 0; k < 3; ++k)
            {
                const int note = noteAtOrAbove (cursor, tones[(size_t) ((inversion + k) % 3)]);
                candidate.push (note);
                cursor = note + 1;
            }

            // Only the candidate whose inversion's bottom tone lies exactly on `bottom`.
            if (candidate[0] != bottom)
                continue;

            double movement = 0.0;
            if (previous.size() == 3)
                for (int k = 0; k < 3; ++k)
                    movement += std::abs (candidate[k] - previous[k]);
            else
                movement = std::abs (candidate[1] - centreNote);

            const double cost = movement + 0.35 * std::abs ((candidate[0] + candidate[2]) / 2.0 - centreNote);

            // Strictly better only: on a tie the lower inversion and lower bottom note stay.
            if (cost < bestCost)
            {
                best = candidate;
                bestCost = cost;
            }
        }
    }

    previous = best;

    const int c0 = best[0], c1 = best[1], c2 = best[2];
    VoicedChord chord;
    switch (voicing)
    {
        case static_cast<int> (Voicing::open):
            // Middle note up an octave, then the bottom doubled: the doubling sits below
            // the raised third, which the arpeggio line relies on.
            for (int n : { c0, c2, c1 + 12, c0 + 12 }) chord.push (n);
            break;
        case static_cast<int> (Voicing::wide):
            for (int n : { c0 - 12, c0, c1, c2, c0 + 12 }) chord.push (n);
            break;
        default:
            for (int n : { c0, c1, c2, c0 + 12 }) chord.push (n);
            break;
    }
    return chord;
}

} // namespace tessarel
