/*
 * Runs a voice's envelope ahead of its mix and applies the soft pedal's low-pass to its frames.
 * `runEnvelope` writes one level per frame into the caller's scratch while the level moves, and
 * stores the level reached back in the voice. `filterSoftInto` keeps its filter state in the voice
 * between calls, so consecutive blocks join without a step.
 */
#include "sound/Voice.h"

namespace tessarel
{

// Each envelope is its own little loop, ahead of the interpolation: it is a recurrence,
// the interpolation is not, and kept apart the interpolation can go wide.
Voice::EnvelopeRun Voice::runEnvelope (float* scratch, int length) noexcept
{
    EnvelopeRun run;
    // Every frame of the run counts as alive until a fade or release reaches silence.
    run.alive = length;

    if (stolen)
    {
        float now = level;
        const float step = fadeStep;
        for (int k = 0; k < length; ++k)
        {
            now -= step;
            if (now <= 0.0f)
            {
                // The frame that crosses zero is not written, so scratch holds exactly `alive`
                // levels and the voice is left at level 0.
                run.alive = k;
                run.dies = true;
                now = 0.0f;
                break;
            }
            scratch[k] = now;
        }
        level = now;
        run.levels = scratch;
    }
    else if (releasing)
    {
        float now = level;
        const float factor = releaseFactor;
        for (int k = 0; k < length; ++k)
        {
            now *= factor;
            if (now < silentLevel)
            {
                // The voice keeps this last level, already under silentLevel, rather than 0.
                run.alive = k;
                run.dies = true;
                break;
            }
            scratch[k] = now;
        }
        level = now;
        run.levels = scratch;
    }
    else if (level < target)
    {
        float now = level;
        const float step = attackStep;
        const float peak = target;
        for (int k = 0; k < length; ++k)
        {
            // At 48 kHz attackStep is peak / 72, so the rise takes 72 frames and then holds at
            // peak for the rest of the run.
            if (now < peak)
                now = std::min (now + step, peak);
            scratch[k] = now;
        }
        level = now;
        run.levels = scratch;
    }
    // When no branch ran (held at or above its target), levels stays null and alive is the whole
    // length.
    return run;
}

void Voice::filterSoftInto (const float* inLeft, const float* inRight, int count, float* outLeft, float* outRight) noexcept
{
    const float a = softCoefficient;
    float yl = softLeft, yr = softRight;
    for (int k = 0; k < count; ++k)
    {
        // Each frame y moves the fraction a of the way to the input: a = 1 copies the input, and
        // smaller values smooth more.
        yl += a * (inLeft[k] - yl);
        yr += a * (inRight[k] - yr);
        outLeft[k] += yl;
        outRight[k] += yr;
    }
    // Saved so the next block's filter starts where this one stopped.
    softLeft = yl;
    softRight = yr;
}

} // namespace tessarel
