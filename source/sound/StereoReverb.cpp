#include "sound/StereoReverb.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TESSAREL_REVERB_SSE2 1
#else
 #define TESSAREL_REVERB_SSE2 0
#endif

namespace tessarel
{

namespace
{
    // Delay lengths at 44.1 kHz, as in the original Freeverb.
    constexpr short combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr short allPassTunings[] { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;

    bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }

    // One side's eight combs over frames [from, n): each reads its line, low-passes what it
    // read and writes the input and that back, frame after frame.
    void runCombsScalar (float* const* b, float* last, const float* input, int from, int n, float undamped, float damp,
                         float feedbackLevel) noexcept
    {
        for (int k = from; k < n; ++k)
        {
            for (int i = 0; i < 8; ++i)
            {
                const float output = b[i][k];
                last[i] = (output * undamped) + (last[i] * damp);
                b[i][k] = input[k] + (last[i] * feedbackLevel);
            }
        }
    }

    // The same, the eight combs side by side in two registers: four frames of four lines are
    // read, turned so each register holds one frame of four combs, run through the eight
    // recursions frame by frame, and turned back. The same operations, so the same bits.
    void runCombs (float* const* b, float* last, const float* input, int n, float undamped, float damp,
                   float feedbackLevel) noexcept
    {
        int k = 0;
       #if TESSAREL_REVERB_SSE2
        const __m128 u = _mm_set1_ps (undamped), d = _mm_set1_ps (damp), f = _mm_set1_ps (feedbackLevel);
        __m128 lastLow = _mm_loadu_ps (last), lastHigh = _mm_loadu_ps (last + 4);
        for (; k + 4 <= n; k += 4)
        {
            __m128 low[4], high[4];
            for (int i = 0; i < 4; ++i)
            {
                low[i] = _mm_loadu_ps (b[i] + k);
                high[i] = _mm_loadu_ps (b[i + 4] + k);
            }
            _MM_TRANSPOSE4_PS (low[0], low[1], low[2], low[3]);
            _MM_TRANSPOSE4_PS (high[0], high[1], high[2], high[3]);
            for (int j = 0; j < 4; ++j)
            {
                const __m128 in = _mm_set1_ps (input[k + j]);
                lastLow = _mm_add_ps (_mm_mul_ps (low[j], u), _mm_mul_ps (lastLow, d));
                lastHigh = _mm_add_ps (_mm_mul_ps (high[j], u), _mm_mul_ps (lastHigh, d));
                low[j] = _mm_add_ps (in, _mm_mul_ps (lastLow, f));
                high[j] = _mm_add_ps (in, _mm_mul_ps (lastHigh, f));
            }
            _MM_TRANSPOSE4_PS (low[0], low[1], low[2], low[3]);
            _MM_TRANSPOSE4_PS (high[0], high[1], high[2], high[3]);
            for (int i = 0; i < 4; ++i)
            {
                _mm_storeu_ps (b[i] + k, low[i]);
                _mm_storeu_ps (b[i + 4] + k, high[i]);
            }
        }
        _mm_storeu_ps (last, lastLow);
        _mm_storeu_ps (last + 4, lastHigh);
       #endif
        runCombsScalar (b, last, input, k, n, undamped, damp, feedbackLevel);
    }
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
    // side together (eight independent feedback chains, side by side in vector registers),
    // then the all-passes one after another (their frames are independent within a
    // stretch, which is shorter than any of them, so the compiler vectorises them). What
    // the combs give is what they read, so it is summed before they run.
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

            // Summed as a tree rather than one after another: the same sum to the last bit
            // or so, but not a chain of eight dependent additions a frame.
            for (int k = 0; k < n; ++k)
                sum[k] = ((b[0][k] + b[1][k]) + (b[2][k] + b[3][k])) + ((b[4][k] + b[5][k]) + (b[6][k] + b[7][k]));

            static_assert (numCombs == 8);
            runCombs (b, last, input, n, undamped, damp, feedbackLevel);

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
