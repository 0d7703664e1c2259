#pragma once

#include "common/Exact.h"
#include "harmony/StyleTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessarel
{

// The accompaniment's sense of time, in quarter notes. It follows a playing host's
// position, or runs on its own from zero, restarted whenever a strip is pressed.
struct StepClock
{
    double ownPpq = 0.0;          // own position, advanced by every block that does not follow the host
    double lastStepNumber = -1.0; // absolute number of the step fired last; -1 after a restart
    int lastStepIndex = -1;       // index within the pattern of that step; -1 after a restart

    // A step sounds on the sample nearest its exact time. Float error then cannot move a
    // step that sits on a whole sample, or fire one that sits on a block boundary at the end
    // of the earlier block; and a host that states its position at a whole sample (a loop
    // start rounded there, a hair past the downbeat) still starts on the step it meant:
    // a step within half a sample before the host's position is due at that position.
    static constexpr double halfSample = 0.5;

    struct Block
    {
        double startPpq = 0.0;       // position at the block's first sample
        double beatsPerSample = 0.0; // tempo / 60 / sample rate
        bool followingHost = false;
        int length = 0;
    };

    static Block makeBlock (double ownPpq, double bpm, double sampleRate, int length,
                            bool hostPlaying, double hostPpq)
    {
        Block block;
        block.followingHost = hostPlaying;
        block.startPpq = hostPlaying ? hostPpq : ownPpq;
        block.beatsPerSample = bpm / 60.0 / sampleRate;
        block.length = length;
        return block;
    }

    // A press restarts the pattern: no step has fired since, and on the own clock the bar
    // starts again from zero where the press is handled.
    void restart (bool hostPlaying)
    {
        lastStepIndex = -1;
        lastStepNumber = -1.0;
        if (! hostPlaying)
            ownPpq = 0.0;
    }

    // Runs the clock over samples [from, to) of the block. `pattern` is null when no pattern
    // plays or no strip is held: the position still advances. `onStep (index, offset)` is
    // called for every step that falls in the span, in time order, with its offset in the block.
    template <typename StepFn>
    void runSpan (const Block& block, int from, int to, const StylePattern* pattern, StepFn&& onStep)
    {
        const double bps = block.beatsPerSample;
        const double L = block.followingHost ? block.startPpq + from * bps : ownPpq;
        const double end = L + (to - from) * bps;

        if (pattern != nullptr && pattern->steps > 0 && bps > 0.0 && to > from)
        {
            const int steps = pattern->steps;
            // On the own clock the bar is the pattern's own: a 3/4 bar is three beats. On a
            // host's grid the bar is four quarter notes from the song's start, as the host's
            // bar lines usually are, whatever meter the pattern is written in.
            const double barLength = block.followingHost ? 4.0 : pattern->meter.quarterNotes();
            const double stepLen = barLength / steps;
            const bool swung = pattern->swing > 0.5f;
            const double swingDelay = (static_cast<double> (pattern->swing) - 0.5) * 2.0 * stepLen;

            for (double o = std::floor (L / stepLen) * stepLen; ; o += stepLen)
            {
                const auto P = static_cast<int32_t> (std::llround (o / stepLen));
                const int N = ((P % steps) + steps) % steps;
                const double u = (swung && (N % 2) == 1) ? o + swingDelay : o;

                // Offset of the step's start from the span start, in samples.
                const double x = (u - L) / bps;
                if (from + std::floor (std::max (x, 0.0) + halfSample) >= to)
                    break;  // due at or after the span's end: a later span or block plays it

                const bool due = x >= -halfSample || (lastStepIndex < 0 && L >= o);
                if (due && ! exactlyEqual (static_cast<double> (P), lastStepNumber))
                {
                    const int offset = std::clamp (from + static_cast<int> (std::floor (std::max (x, 0.0) + halfSample)),
                                                   0, std::max (block.length - 1, 0));
                    onStep (N, offset);
                    lastStepNumber = P;
                    lastStepIndex = N;
                }
            }
        }

        if (! block.followingHost)
            ownPpq = end;
    }
};

} // namespace tessarel
