#include "sound/StereoReverb.h"

#include <algorithm>

namespace tessarel
{

namespace
{
    // Delay lengths at 44.1 kHz, as in the original Freeverb.
    constexpr short combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr short allPassTunings[] { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;

    bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }
}

StereoReverb::StereoReverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void StereoReverb::setParameters (const Parameters& newParameters)
{
    constexpr float wetScaleFactor = 3.0f;
    constexpr float dryScaleFactor = 2.0f;

    parameters = newParameters;
    const float wet = parameters.wetLevel * wetScaleFactor;
    dryGain = parameters.dryLevel * dryScaleFactor;
    wetGain1 = 0.5f * wet * (1.0f + parameters.width);
    wetGain2 = 0.5f * wet * (1.0f - parameters.width);

    // A frozen reverb takes no new input and loses nothing.
    const bool frozen = isFrozen (parameters.freezeMode);
    gain = frozen ? 0.0f : 0.015f;
    damping = frozen ? 0.0f : parameters.damping * 0.4f;
    feedback = frozen ? 1.0f : parameters.roomSize * 0.28f + 0.7f;
}

void StereoReverb::setSampleRate (double sampleRate)
{
    const int rate = std::max (1, (int) sampleRate);
    auto sizeFor = [rate] (int tuning) { return std::max (1, (int) (((long long) rate * tuning) / 44100)); };

    for (int side = 0; side < 2; ++side)
    {
        const int spread = side * stereoSpread;
        for (int i = 0; i < numCombs; ++i)
            lines[(size_t) (side * (numCombs + numAllPasses) + i)].buffer.assign ((size_t) sizeFor (combTunings[i] + spread), 0.0f);
        for (int i = 0; i < numAllPasses; ++i)
            lines[(size_t) (side * (numCombs + numAllPasses) + numCombs + i)].buffer.assign ((size_t) sizeFor (allPassTunings[i] + spread), 0.0f);
    }
    reset();
}

void StereoReverb::reset() noexcept
{
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.index = 0;
    }
    combLast.fill (0.0f);
}

void StereoReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    while (numSamples > 0)
    {
        int stretch = numSamples;
        for (const auto& line : lines)
            stretch = std::min (stretch, (int) line.buffer.size() - line.index);

        processStretch (left, right, stretch);

        for (auto& line : lines)
        {
            line.index += stretch;
            if (line.index == (int) line.buffer.size())
                line.index = 0;
        }
        left += stretch;
        right += stretch;
        numSamples -= stretch;
    }
}

void StereoReverb::processStretch (float* left, float* right, int numSamples) noexcept
{
    // No line wraps within the stretch, so each is a plain array from its index on.
    float* comb[2][numCombs];
    float* allPass[2][numAllPasses];
    float last[2][numCombs];
    for (int side = 0; side < 2; ++side)
    {
        auto* first = lines.data() + side * (numCombs + numAllPasses);
        for (int i = 0; i < numCombs; ++i)
        {
            comb[side][i] = first[i].buffer.data() + first[i].index;
            last[side][i] = combLast[(size_t) (side * numCombs + i)];
        }
        for (int i = 0; i < numAllPasses; ++i)
            allPass[side][i] = first[numCombs + i].buffer.data() + first[numCombs + i].index;
    }

    const float damp = damping;
    const float undamped = 1.0f - damp;
    const float feedbackLevel = feedback;

    for (int n = 0; n < numSamples; ++n)
    {
        const float dryLeft = left[n];
        const float dryRight = right[n];
        const float input = (dryLeft + dryRight) * gain;
        float out[2] { 0.0f, 0.0f };

        for (int side = 0; side < 2; ++side)
        {
            for (int i = 0; i < numCombs; ++i)  // the combs in parallel
            {
                const float output = comb[side][i][n];
                last[side][i] = (output * undamped) + (last[side][i] * damp);
                comb[side][i][n] = input + (last[side][i] * feedbackLevel);
                out[side] += output;
            }

            for (int i = 0; i < numAllPasses; ++i)  // the all-passes in series
            {
                const float buffered = allPass[side][i][n];
                allPass[side][i][n] = out[side] + (buffered * 0.5f);
                out[side] = buffered - out[side];
            }
        }

        left[n] = out[0] * wetGain1 + out[1] * wetGain2 + dryLeft * dryGain;
        right[n] = out[1] * wetGain1 + out[0] * wetGain2 + dryRight * dryGain;
    }

    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < numCombs; ++i)
            combLast[(size_t) (side * numCombs + i)] = last[side][i];
}

} // namespace tessarel
