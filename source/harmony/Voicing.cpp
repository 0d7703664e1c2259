#include "harmony/Voicing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessarel
{
namespace
{
    constexpr int lowestBottom = 52;   // E3
    constexpr int highestBottom = 64;  // E4
    constexpr int centreNote = 62;     // D4: the chord's centre is pulled towards it

    // Smallest MIDI note at or above `from` with the given pitch class.
    int noteAtOrAbove (int from, int pitchClass)
    {
        return from + (((pitchClass - from) % 12) + 12) % 12;
    }
} // namespace

int voiceMovement (const int* from, int fromCount, const int* to, int toCount)
{
    const bool fromHasMore = fromCount >= toCount;
    const int* more = fromHasMore ? from : to;
    const int* fewer = fromHasMore ? to : from;
    const int moreCount = fromHasMore ? fromCount : toCount;
    const int fewerCount = fromHasMore ? toCount : fromCount;

    // The voice that comes or goes is whichever leaves the others least to move; with equal
    // counts nothing is left out (skip lies past the end).
    const int firstSkip = moreCount > fewerCount ? 0 : moreCount;
    int best = -1;
    for (int skip = firstSkip; skip < moreCount || (skip == firstSkip && best < 0); ++skip)
    {
        int sum = 0;
        for (int i = 0, j = 0; i < fewerCount && j < moreCount; ++j)
            if (j != skip)
                sum += std::abs (more[j] - fewer[i++]);
        if (best < 0 || sum < best)
            best = sum;
    }
    return best;
}

VoicedChord voiceChord (const ChordTones& tones, int voicing, CloseChord& previous)
{
    ColouredChord chord;
    for (int tone : tones)
        chord.push (tone);
    return voiceChord (chord, voicing, previous);
}

namespace
{
    // The layouts, from a close chord c0 < c1 < c2 (< c3 …).
    VoicedChord shape (const CloseChord& close, int voicing)
    {
        VoicedChord chord;
        if (close.empty())
            return chord;

        const int c0 = close[0], c1 = close[1], c2 = close[2];
        if (close.size() >= 4)
        {
            // Four tones or more fill the layout without doubling: Open lifts the second voice
            // an octave (an open spread whose voices keep their order from chord to chord),
            // Wide adds the bottom an octave down.
            switch (voicing)
            {
                case static_cast<int> (Voicing::open):
                    chord.push (c0);
                    for (int k = 2; k < close.size(); ++k)
                        chord.push (close[k]);
                    chord.push (c1 + 12);
                    break;
                case static_cast<int> (Voicing::wide):
                    chord.push (c0 - 12);
                    for (int note : close)
                        chord.push (note);
                    break;
                default:
                    for (int note : close)
                        chord.push (note);
                    break;
            }
            return chord;
        }

        switch (voicing)
        {
            case static_cast<int> (Voicing::open):
                // Middle note up an octave, then the bottom doubled: the doubling sits below
                // the raised third, which the arpeggio line relies on.
                for (int note : { c0, c2, c1 + 12, c0 + 12 }) chord.push (note);
                break;
            case static_cast<int> (Voicing::wide):
                for (int note : { c0 - 12, c0, c1, c2, c0 + 12 }) chord.push (note);
                break;
            default:
                for (int note : { c0, c1, c2, c0 + 12 }) chord.push (note);
                break;
        }
        return chord;
    }

    // A few notes: sorted by insertion, in place.
    template <size_t N, typename Key>
    void sortBy (std::array<int, N>& items, int count, Key key)
    {
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && key (items[(size_t) j]) < key (items[(size_t) j - 1]); --j)
                std::swap (items[(size_t) j], items[(size_t) j - 1]);
    }

    VoicedChord ascending (VoicedChord chord)
    {
        sortBy (chord.notes, chord.count, [] (int note) { return note; });
        return chord;
    }
} // namespace

VoicedChord voiceChord (const ColouredChord& tones, int voicing, CloseChord& previous)
{
    // Close position stacks the tones in the order they climb from the root, which is the
    // chord's own order except for the ninth: it sits between the root and the third.
    const int n = tones.size();
    auto stack = tones;
    sortBy (stack.notes, n, [root = tones[0]] (int pitchClass) { return (pitchClass - root + 12) % 12; });

    // Triad to triad, the close chords are compared as they always were. Where a larger
    // chord comes in, the voices are compared as they will sound, so a triad's doubled top
    // note is weighed against the seventh (or sixth, ninth) it replaces or gives way to.
    const bool compareVoiced = ! previous.empty() && (n != 3 || previous.size() != 3);
    const auto previousVoiced = ascending (shape (previous, voicing));

    CloseChord best;
    double bestCost = 1e9;

    for (int inversion = 0; inversion < n; ++inversion)
    {
        for (int bottom = lowestBottom; bottom <= highestBottom; ++bottom)
        {
            CloseChord candidate;
            int cursor = bottom;
            for (int k = 0; k < n; ++k)
            {
                const int note = noteAtOrAbove (cursor, stack[(inversion + k) % n]);
                candidate.push (note);
                cursor = note + 1;
            }

            // Only the candidate whose inversion's bottom tone lies exactly on `bottom`.
            if (candidate[0] != bottom)
                continue;

            // With no chord before, the middle of the chord is kept near D4 (for a triad its
            // middle note, for four notes the two middle ones).
            double movement = 0.0;
            if (previous.empty())
                movement = std::abs ((n % 2 == 1 ? candidate[n / 2] : (candidate[n / 2 - 1] + candidate[n / 2]) / 2.0) - centreNote);
            else if (compareVoiced)
                movement = voiceMovement (previousVoiced, ascending (shape (candidate, voicing)));
            else
                movement = voiceMovement (previous, candidate);

            const double cost = movement + 0.35 * std::abs ((candidate[0] + candidate[n - 1]) / 2.0 - centreNote);

            // Strictly better only: on a tie the lower inversion and lower bottom note stay.
            if (cost < bestCost)
            {
                best = candidate;
                bestCost = cost;
            }
        }
    }

    previous = best;
    return shape (best, voicing);
}

} // namespace tessarel
