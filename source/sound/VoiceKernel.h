#pragma once

// The inner loop of the sample voices: four-point Catmull-Rom interpolation of a recording
// at a read position that moves by a constant step, mixed into two buffers.
//
// The pitch factor only changes every 16 frames, so the engine hands this a whole run of
// frames at one step, and the loop needs no branch: positions are p0 + k * step, and the
// caller has already worked out how many frames the recording and the envelope allow.
// The cubic is written as four tap weights, computed once per frame and shared by both
// channels. Several frames go through the vector registers at once; every frame's four
// neighbouring samples are one unaligned load, turned into per-tap vectors by a
// transpose; where the processor can permute across two registers, eight frames (sixteen,
// with 512-bit registers) at a modest step take their taps from a window of neighbouring
// samples loaded at once instead. Two takes of the same note (the blend of two layers)
// share those weights in one pass, and a note at its recording's own pitch, which lands on
// a sample at every frame, reads its samples straight. Scalar, SSE2, AVX and AVX-512 paths
// do the same float operations in the same order (the straight read leaves out only
// products with a weight of 0), so every machine renders the same bits.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessarel
{

struct VoiceSource
{
    const float* left;   // channel a of the recording
    const float* right;  // channel b (the same as a for a mono recording)
    double end;          // the first read position too close to the end to play

    // A recording held as 16-bit integers instead: these are set and the floats are null.
    // The interpolation runs on the integers as they are, and the scale joins the level.
    const int16_t* left16 = nullptr;
    const int16_t* right16 = nullptr;
    float scale = 1.0f;
};

// Catmull-Rom as tap weights for x[i-1], x[i], x[i+1], x[i+2] at fraction f.
struct TapWeights
{
    float w0, w1, w2, w3;

    explicit TapWeights (float f) noexcept
    {
        const float f2 = f * f;
        const float f3 = f2 * f;
        w0 = f2 - 0.5f * (f + f3);
        w1 = 1.0f - f2 * (2.5f - 1.5f * f);
        w3 = 0.5f * (f3 - f2);
        w2 = ((1.0f - w0) - w1) - w3;
    }

    float apply (float x0, float x1, float x2, float x3) const noexcept
    {
        return ((w0 * x0 + w1 * x1) + w2 * x2) + w3 * x3;
    }
};

// Frames k in [0, limit) with p0 + k * step still before the end of the recording.
inline int framesBeforeEnd (const VoiceSource& source, double p0, double step, int limit) noexcept
{
    if (limit <= 0)
        return 0;
    if (p0 + (double) (limit - 1) * step < source.end)
        return limit;

    int k = (int) std::max (0.0, std::min ((double) limit, std::ceil ((source.end - p0) / step)));
    while (k > 0 && p0 + (double) (k - 1) * step >= source.end)
        --k;
    while (k < limit && p0 + (double) k * step < source.end)
        ++k;
    return k;
}

// Asks for the samples a take will read over its next `frames` frames, from `position` at
// `step`, to be on their way into the cache: a voice's next block then finds its recording
// there instead of waiting for memory, which dozens of voices each reading their own take
// would otherwise do at every block.
void prefetchAhead (const VoiceSource& source, double position, double step, int frames) noexcept;

// One way of running the loop; the engine picks the fastest the processor supports.
struct VoiceKernel
{
    const char* name;

    // `count` frames from read position p0, at one steady level (a held note) …
    void (*mixSteady) (const VoiceSource&, double p0, double step, int count, float level,
                       float* outLeft, float* outRight) noexcept;

    // … or scaled frame by frame by levels[k] (attack and release).
    void (*mixEnvelope) (const VoiceSource&, double p0, double step, int count, const float* levels,
                         float* outLeft, float* outRight) noexcept;

    // Two takes of one note at one step, `along` reading `offset` whole samples ahead of
    // `main` (behind, if negative): every frame's fraction and tap weights serve both. Each
    // frame of `along` is mixed after the same frame of `main`, so the sum is as if the two
    // had been mixed one after the other. Every frame must lie before both takes' ends and,
    // for `along`, at read position p0 + k * step + offset ≥ 0.
    void (*mixPairSteady) (const VoiceSource& main, const VoiceSource& along, int offset, double p0, double step,
                           int count, float level, float alongLevel, float* outLeft, float* outRight) noexcept;

    void (*mixPairEnvelope) (const VoiceSource& main, const VoiceSource& along, int offset, double p0, double step,
                             int count, const float* levels, const float* alongLevels, float* outLeft,
                             float* outRight) noexcept;
};

// The last read position (exclusive) at which `along`, `offset` samples ahead, still plays:
// what framesBeforeEnd needs to count a pair's frames against the second take.
inline VoiceSource alongEnd (const VoiceSource& along, int offset) noexcept
{
    VoiceSource shifted = along;
    shifted.end = along.end - (double) offset;
    return shifted;
}

const VoiceKernel& scalarVoiceKernel() noexcept;
const VoiceKernel& sse2VoiceKernel() noexcept;   // the scalar one where SSE2 is missing
const VoiceKernel& avxVoiceKernel() noexcept;    // the SSE2 one where AVX is missing
const VoiceKernel& windowVoiceKernel() noexcept; // AVX-512's permutes on 256 bits; the AVX one where they are missing
const VoiceKernel& wideVoiceKernel() noexcept;   // sixteen frames to a 512-bit register; the window one where AVX-512 BW is missing
const VoiceKernel& bestVoiceKernel() noexcept;   // decided once, on first call

} // namespace tessarel
