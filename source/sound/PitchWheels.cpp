/*
 * Turns bend and mod-wheel values into a pitch factor per frame, recomputed once per 16-frame
 * group, and records where that factor changes.
 */
#include "sound/PitchWheels.h"

#include "common/Exact.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tessarel
{

namespace
{
    constexpr int framesPerStep = 16;
    constexpr double vibratoHz = 5.5;
    constexpr float vibratoDepthSemitones = 0.4f;  // at the top of the mod wheel
}

void PitchWheels::setBend (int bend14) noexcept
{
    // 8192 gives 0, 0 gives −2 semitones and 16383 just under +2.
    bend = (float) (bend14 - 8192) / 8192.0f * bendRange;
}

void PitchWheels::setModWheel (int value) noexcept
{
    modWheel = (float) value / 127.0f;
}

void PitchWheels::ensureCapacity (int frames)
{
    const auto n = (size_t) frames;
    if (n > ratio.size())
    {
        ratio.resize (n, 0.0f);
        // One start per 16-frame group plus the end marker.
        runStarts.resize (n / framesPerStep + 2, 0);
    }
}

void PitchWheels::compute (int numFrames, double sampleRate) noexcept
{
    // The phase moves once per group; at 48 kHz that is 0.00183 of a cycle.
    const double phaseStep = vibratoHz * framesPerStep / sampleRate;
    float factor = 1.0f;
    runCount = 0;

    for (int group = 0; group < numFrames; group += framesPerStep)
    {
        vibratoPhase += phaseStep;
        if (vibratoPhase >= 1.0)
            vibratoPhase -= 1.0;

        float semis = bend;
        if (! exactlyEqual (modWheel, 0.0f))
            semis += (float) std::sin (juce::MathConstants<double>::twoPi * vibratoPhase) * modWheel * vibratoDepthSemitones;
        factor = exactlyEqual (semis, 0.0f) ? 1.0f : std::exp2 (semis / 12.0f);

        const int end = std::min (group + framesPerStep, numFrames);
        std::fill (ratio.begin() + group, ratio.begin() + end, factor);

        // A run only starts where the factor differs from the one that opened the current run.
        if (runCount == 0 || ! exactlyEqual (ratio[(size_t) runStarts[(size_t) runCount - 1]], factor))
            runStarts[(size_t) runCount++] = group;
    }
    runStarts[(size_t) runCount] = numFrames;
}

} // namespace tessarel
