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
    // No line wraps within the stretch, so each is a plain array from its index on, and
    // each filter can run over the whole stretch before the next: the eight combs of a
    // side in one loop (eight independent feedback chains keep the processor busy), then
    // the all-passes one after another (their frames are independent within a stretch,
    // which is shorter than any of them, so the compiler vectorises them).
    constexpr int chunk = 256;
    float input[chunk];
    float out[2][chunk];

    const float damp = damping;
    const float undamped = 1.0f - damp;
    const float feedbackLevel = feedback;

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int n = std::min (chunk, numSamples - offset);
        float* const l = left + offset;
        float* const r = right + offset;

        for (int k = 0; k < n; ++k)
            input[k] = (l[k] + r[k]) * gain;

        for (int side = 0; side < 2; ++side)
        {
            auto* first = lines.data() + side * (numCombs + numAllPasses);
            float* const sum = out[side];

            float* b[numCombs];
            float last[numCombs];
            for (int i = 0; i < numCombs; ++i)
            {
                b[i] = first[i].buffer.data() + first[i].index + offset;
                last[i] = combLast[(size_t) (side * numCombs + i)];
            }

            for (int k = 0; k < n; ++k)
            {
                float output[numCombs];
                for (int i = 0; i < numCombs; ++i)
                {
                    output[i] = b[i][k];
                    last[i] = (output[i] * undamped) + (last[i] * damp);
                    b[i][k] = input[k] + (last[i] * feedbackLevel);
                }
                // Summed as a tree rather than one after another: the same sum to the
                // last bit or so, but not a chain of eight dependent additions a frame.
                sum[k] = ((output[0] + output[1]) + (output[2] + output[3]))
                         + ((output[4] + output[5]) + (output[6] + output[7]));
            }

            for (int i = 0; i < numCombs; ++i)
                combLast[(size_t) (side * numCombs + i)] = last[i];

            for (int i = 0; i < numAllPasses; ++i)
            {
                float* const a = first[numCombs + i].buffer.data() + first[numCombs + i].index + offset;
                for (int k = 0; k < n; ++k)
                {
                    const float buffered = a[k];
                    a[k] = sum[k] + (buffered * 0.5f);
                    sum[k] = buffered - sum[k];
                }
            }
        }

        for (int k = 0; k < n; ++k)
        {
            const float dryLeft = l[k];
            const float dryRight = r[k];
            l[k] = out[0][k] * wetGain1 + out[1][k] * wetGain2 + dryLeft * dryGain;
            r[k] = out[1][k] * wetGain1 + out[0][k] * wetGain2 + dryRight * dryGain;
        }
    }
}

} // namespace tessarel
