/*
 * Mixes one voice's recording, or two blended takes of it, into stereo output buffers, reading
 * each frame at p0 + k * step through a four-tap cubic and scaling it by a steady level or by a
 * per-frame level array. The same mix is written as a scalar loop, an SSE2 loop, an AVX loop, an
 * AVX-512VL window loop and a 512-bit wide loop. Every loop mixes the frames whose taps fall
 * before a recording's start one at a time, then takes groups of frames, and finishes the
 * leftovers frame by frame or under a mask. `KernelOf` wraps each loop as a kernel of four entry
 * points, dispatching on float or 16-bit samples. `bestVoiceKernel` picks the widest loop the
 * processor supports, once.
 */
#include "sound/VoiceKernel.h"

// Every path must round as the scalar one does: no multiply and add may be fused into one,
// which the compiler would otherwise do wherever the target has FMA (AVX-512 does).
#if defined(__clang__)
 #pragma clang fp contract(off)
#elif defined(__GNUC__)
 #pragma GCC optimize ("fp-contract=off")
#endif

#include "common/Exact.h"

#include <juce_core/juce_core.h>

#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <immintrin.h>
 // x86 targets that guarantee SSE2 get the four-frame loop, since it needs no runtime check.
 #define TESSAREL_VOICE_SSE2 1
 // The AVX loop is compiled for AVX on its own and only called when the processor has it.
 #if defined(__GNUC__) || defined(__clang__)
  #define TESSAREL_VOICE_AVX 1
  // The attribute lets one function use AVX while the rest of the file is built without it, so
  // such code may only run after processorHasAvx has said yes.
  #define TESSAREL_AVX_TARGET __attribute__ ((target ("avx")))
  // The window loop needs AVX-512's two-register permute, on 256-bit registers only.
  #define TESSAREL_VOICE_WINDOW 1
  // The window loop's functions are likewise built for AVX-512, and are reached only through
  // windowVoiceKernel's processor check.
  #define TESSAREL_WINDOW_TARGET __attribute__ ((target ("avx2,avx512f,avx512vl")))
  // The wide loop: sixteen frames to a 512-bit register, and masks for a run's last frames.
  #define TESSAREL_WIDE_TARGET __attribute__ ((target ("avx2,avx512f,avx512vl,avx512bw")))
 #elif defined(_MSC_VER)
  // Under MSVC the AVX intrinsics compile without a per-function target, so the attribute is
  // empty; neither AVX-512 loop is built.
  #define TESSAREL_VOICE_AVX 1
  #define TESSAREL_AVX_TARGET
  #define TESSAREL_VOICE_WINDOW 0
 #else
  // Other compilers on x86 keep the SSE2 and scalar loops only.
  #define TESSAREL_VOICE_AVX 0
  #define TESSAREL_VOICE_WINDOW 0
 #endif
#else
 // Off x86 only the scalar loop exists; each wider kernel falls back to it.
 #define TESSAREL_VOICE_SSE2 0
 #define TESSAREL_VOICE_AVX 0
 #define TESSAREL_VOICE_WINDOW 0
#endif

namespace tessarel
{

namespace
{
    // One level for every frame: the index is ignored, so the same loop template serves held notes
    // and moving envelopes.
    struct SteadyLevel
    {
        float value;
        float operator[] (int) const noexcept { return value; }
    };

    // A level per frame, from the envelope's scratch; it must hold a level for every frame the
    // loop is asked to mix.
    struct LevelArray
    {
        const float* values;
        float operator[] (int k) const noexcept { return values[k]; }
    };

    // A compact recording's levels: each one times the recording's scale.
    struct ScaledLevelArray
    {
        const float* values;
        float scale;
        float operator[] (int k) const noexcept { return values[k] * scale; }
    };

    // Only float and int16_t have definitions, so a Take can hold only those two sample types.
    template <typename Sample> const Sample* channelA (const VoiceSource& s) noexcept;
    template <typename Sample> const Sample* channelB (const VoiceSource& s) noexcept;
    template <> const float* channelA<float> (const VoiceSource& s) noexcept { return s.left; }
    template <> const float* channelB<float> (const VoiceSource& s) noexcept { return s.right; }
    template <> const int16_t* channelA<int16_t> (const VoiceSource& s) noexcept { return s.left16; }
    template <> const int16_t* channelB<int16_t> (const VoiceSource& s) noexcept { return s.right16; }

    // One take as the loops play it: its two channels, its levels, and how many whole
    // samples ahead of the run's read position it reads (none, for the main take). The loops
    // take one or two of these and mix each in turn, frame by frame.
    template <typename Sample, typename Levels>
    struct Take
    {
        const Sample* a;
        const Sample* b;
        int offset;
        double end;  // its own first read position too close to its end
        Levels levels;
    };

    template <typename Sample, typename Levels>
    Take<Sample, Levels> takeOf (const VoiceSource& source, int offset, Levels levels) noexcept
    {
        // The take keeps its source's end as it is; commonEnd shifts it by the offset.
        return { channelA<Sample> (source), channelB<Sample> (source), offset, source.end, levels };
    }

    template <typename Sample, typename Levels>
    inline void addFrame (const Take<Sample, Levels>& take, int idx, const TapWeights& w, int k,
                          float* outLeft, float* outRight) noexcept
    {
        // A blended take reads a whole number of samples from the main take's index and shares its
        // fraction, so one set of tap weights serves both.
        const int at = idx + take.offset;
        // The first frame of a recording has no left neighbour: it stands in for itself.
        const int before = std::max (at - 1, 0);
        const Sample* a = take.a;
        const Sample* b = take.b;
        // The four taps are at - 1 .. at + 2. The result is scaled by this frame's level and added
        // to the output, which already holds other voices.
        outLeft[k] += w.apply ((float) a[before], (float) a[at], (float) a[at + 1], (float) a[at + 2]) * take.levels[k];
        outRight[k] += w.apply ((float) b[before], (float) b[at], (float) b[at + 1], (float) b[at + 2]) * take.levels[k];
    }

    template <typename... Takes>
    inline void mixFrame (double p0, double step, int k, float* outLeft, float* outRight, const Takes&... takes) noexcept
    {
        // Each frame's position is worked out from p0 afresh rather than by adding step frame
        // after frame, so no error builds up over a run and every loop computes the same position
        // for frame k.
        const double position = p0 + (double) k * step;
        // For the non-negative positions the loops are given, truncation is the floor.
        const int idx = (int) position;
        // The fraction lies in [0, 1) and alone decides the four tap weights.
        const TapWeights w ((float) (position - (double) idx));
        (addFrame (takes, idx, w, k, outLeft, outRight), ...);
    }

    // Frames where some take's read position is below 1 need the clamped left neighbour;
    // positions only grow, so they all come first. Returns how many there are.
    template <typename... Takes>
    inline int mixOpeningFrames (double p0, double step, int count, float* outLeft, float* outRight,
                                 const Takes&... takes) noexcept
    {
        // A take at offset o reads before its start while idx + o - 1 < 0, that is while the
        // position is under 1 - o. With offsets 0 and -3, frames go one by one until the position
        // reaches 4.
        const double full = std::max ({ 1.0, (1.0 - (double) takes.offset)... });
        int k = 0;
        // Because positions only grow, the first frame at or past `full` ends the opening, and no
        // later frame needs the clamp.
        while (k < count && p0 + (double) k * step < full)
            mixFrame (p0, step, k++, outLeft, outRight, takes...);
        return k;
    }

    // The window loop reads up to 14 samples past frame 0's: each take must hold them.
    template <typename... Takes>
    inline double commonEnd (const Takes&... takes) noexcept
    {
        // Each take's end expressed as a read position of the main take: an end of 1000 at offset
        // 5 becomes 995. The smallest of them bounds every take at once.
        return std::min ({ (takes.end - (double) takes.offset)... });
    }

    // One frame at a time, every take in turn; the reference the vector loops must match.
    struct ScalarLoop
    {
        template <typename... Takes>
        static void run (double p0, double step, int count, float* outLeft, float* outRight, const Takes&... takes) noexcept
        {
            for (int k = 0; k < count; ++k)
                mixFrame (p0, step, k, outLeft, outRight, takes...);
        }
    };

    //==============================================================================
   #if TESSAREL_VOICE_SSE2
    inline __m128 levelsAt (SteadyLevel levels, int) noexcept { return _mm_set1_ps (levels.value); }
    // Reads levels k .. k + 3 unaligned, so the array must hold four levels from k.
    inline __m128 levelsAt (LevelArray levels, int k) noexcept { return _mm_loadu_ps (levels.values + k); }
    inline __m128 levelsAt (ScaledLevelArray levels, int k) noexcept
    {
        // Each level is scaled here, frame by frame, as the scalar path's operator[] does.
        return _mm_mul_ps (_mm_loadu_ps (levels.values + k), _mm_set1_ps (levels.scale));
    }

    // Four neighbouring samples, from `at` on, as floats.
    inline __m128 loadFour (const float* at) noexcept { return _mm_loadu_ps (at); }
    inline __m128 loadFour (const int16_t* at) noexcept
    {
        // The low 64 bits hold four samples. Pairing each with itself puts a copy in the top half
        // of a 32-bit lane, and the arithmetic shift sign-extends it, since SSE2 has no direct
        // 16-to-32-bit widening.
        const __m128i v = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (at));
        return _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (v, v), 16));
    }

    // Four frames' sample indices and tap weights.
    struct FourFrames
    {
        // The sample index of each of the four frames, before a take's offset is added.
        __m128i idx;
        __m128 w0, w1, w2, w3;
    };

    inline FourFrames fourFramesAt (__m128d p01, __m128d p23) noexcept
    {
        FourFrames e;
        // Truncating conversions, as the scalar loop's int cast; each result holds two indices in
        // its low half.
        const __m128i i01 = _mm_cvttpd_epi32 (p01);
        const __m128i i23 = _mm_cvttpd_epi32 (p23);
        e.idx = _mm_unpacklo_epi64 (i01, i23);
        // The fraction is formed in double and only then narrowed to float, as the scalar loop
        // does.
        const __m128 f = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (i01))),
                                        _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (i23))));

        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 f2 = _mm_mul_ps (f, f);
        const __m128 f3 = _mm_mul_ps (f2, f);
        // The cubic's weights as polynomials in f. At f = 0.5, f2 = 0.25 and f3 = 0.125, giving w0
        // = -0.0625, w1 = 0.5625, w3 = -0.0625 and, from the line below, w2 = 0.5625.
        e.w0 = _mm_sub_ps (f2, _mm_mul_ps (half, _mm_add_ps (f, f3)));
        e.w1 = _mm_sub_ps (one, _mm_mul_ps (f2, _mm_sub_ps (_mm_set1_ps (2.5f), _mm_mul_ps (_mm_set1_ps (1.5f), f))));
        e.w3 = _mm_mul_ps (half, _mm_sub_ps (f3, f2));
        // w2 is taken as what is left of 1, so the four weights sum to one up to the rounding of
        // these subtractions.
        e.w2 = _mm_sub_ps (_mm_sub_ps (_mm_sub_ps (one, e.w0), e.w1), e.w3);
        return e;
    }

    template <typename Sample>
    inline __m128 interpolate4 (const Sample* data, const int* idx, const FourFrames& e) noexcept
    {
        // Each load takes one frame's four taps, idx - 1 .. idx + 2, so every index must be at
        // least 1.
        __m128 x0 = loadFour (data + idx[0] - 1);
        __m128 x1 = loadFour (data + idx[1] - 1);
        __m128 x2 = loadFour (data + idx[2] - 1);
        __m128 x3 = loadFour (data + idx[3] - 1);
        // Rows per frame become rows per tap: x0 then holds tap 0 of all four frames.
        _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        // The sum runs in a fixed order, w0 and w1 first, then w2, then w3; reordering it changes
        // the rounding of the output.
        return _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (e.w0, x0), _mm_mul_ps (e.w1, x1)), _mm_mul_ps (e.w2, x2)),
                           _mm_mul_ps (e.w3, x3));
    }

    // One take's four frames from frame k on; every read position must be at least 1.
    template <typename Sample, typename Levels>
    inline void addFour (const Take<Sample, Levels>& take, const FourFrames& e, int k, float* outLeft, float* outRight) noexcept
    {
        // Sixteen-byte aligned, for the aligned store below, and read back as scalars to address
        // each frame's loads.
        alignas (16) int idx[4];
        // The take's whole-sample offset shifts every frame's index alike.
        _mm_store_si128 (reinterpret_cast<__m128i*> (idx), _mm_add_epi32 (e.idx, _mm_set1_epi32 (take.offset)));
        const __m128 gain = levelsAt (take.levels, k);
        // Unaligned load, add and store, since k need not be a multiple of four after the opening
        // frames.
        _mm_storeu_ps (outLeft + k, _mm_add_ps (_mm_loadu_ps (outLeft + k), _mm_mul_ps (interpolate4 (take.a, idx, e), gain)));
        _mm_storeu_ps (outRight + k, _mm_add_ps (_mm_loadu_ps (outRight + k), _mm_mul_ps (interpolate4 (take.b, idx, e), gain)));
    }

    inline void positionsAt (double p0, double step, int k, __m128d& p01, __m128d& p23) noexcept
    {
        const __m128d start = _mm_set1_pd (p0);
        const __m128d stepVector = _mm_set1_pd (step);
        // _mm_set_pd takes the high lane first, so lane 0 holds frame k and lane 1 frame k + 1.
        p01 = _mm_add_pd (start, _mm_mul_pd (_mm_set_pd ((double) (k + 1), (double) k), stepVector));
        p23 = _mm_add_pd (start, _mm_mul_pd (_mm_set_pd ((double) (k + 3), (double) (k + 2)), stepVector));
    }

    struct Sse2Loop
    {
        template <typename... Takes>
        static void run (double p0, double step, int count, float* outLeft, float* outRight, const Takes&... takes) noexcept
        {
            // The opening frames may leave k at any value; the groups of four start from there.
            int k = mixOpeningFrames (p0, step, count, outLeft, outRight, takes...);
            for (; k + 4 <= count; k += 4)
            {
                __m128d p01, p23;
                positionsAt (p0, step, k, p01, p23);
                const FourFrames e = fourFramesAt (p01, p23);
                (addFour (takes, e, k, outLeft, outRight), ...);
            }
            // Fewer than four frames remain; they go one by one.
            for (; k < count; ++k)
                mixFrame (p0, step, k, outLeft, outRight, takes...);
        }
    };
   #endif

    //==============================================================================
   #if TESSAREL_VOICE_AVX
    TESSAREL_AVX_TARGET inline __m256 levelsAt8 (SteadyLevel levels, int) noexcept { return _mm256_set1_ps (levels.value); }
    TESSAREL_AVX_TARGET inline __m256 levelsAt8 (LevelArray levels, int k) noexcept { return _mm256_loadu_ps (levels.values + k); }
    TESSAREL_AVX_TARGET inline __m256 levelsAt8 (ScaledLevelArray levels, int k) noexcept
    {
        return _mm256_mul_ps (_mm256_loadu_ps (levels.values + k), _mm256_set1_ps (levels.scale));
    }

    // The four neighbouring samples of frames j and j + 4, from `low` and `high` on, one
    // frame in each 128-bit half. Integers are widened to 32 bits from memory and both
    // halves turned into floats at once.
    TESSAREL_AVX_TARGET inline __m256 loadFourPair (const float* low, const float* high) noexcept
    {
        // Frame j's four taps fill the low 128-bit half and frame j + 4's the high one.
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (low)), _mm_loadu_ps (high), 1);
    }

    TESSAREL_AVX_TARGET inline __m256 loadFourPair (const int16_t* low, const int16_t* high) noexcept
    {
        // Four samples widened from 16 to 32 bits with sign, which AVX builds have as a single
        // instruction.
        const __m128i l = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (low)));
        const __m128i h = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (high)));
        return _mm256_cvtepi32_ps (_mm256_insertf128_si256 (_mm256_castsi128_si256 (l), h, 1));
    }

    // Eight frames' read positions, split into sample index and fraction, and their tap weights.
    struct EightFrames
    {
        __m128i iLow, iHigh;  // the sample index of frames 0-3 and 4-7
        __m256 w0, w1, w2, w3;
    };

    TESSAREL_AVX_TARGET inline __m256 weighTaps (__m256 x0, __m256 x1, __m256 x2, __m256 x3, const EightFrames& e) noexcept
    {
        return _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (e.w0, x0), _mm256_mul_ps (e.w1, x1)), _mm256_mul_ps (e.w2, x2)),
                              _mm256_mul_ps (e.w3, x3));
    }

    // Frames j and j + 4 share a register, one in each 128-bit half; the in-lane transpose
    // then gives the four taps of all eight frames.
    template <typename Sample>
    TESSAREL_AVX_TARGET inline __m256 interpolate8 (const Sample* data, const int* idx, const EightFrames& e) noexcept
    {
        // r0 holds frames 0 and 4, r1 frames 1 and 5, r2 frames 2 and 6, and r3 frames 3 and 7,
        // each half the frame's taps in order.
        const __m256 r0 = loadFourPair (data + idx[0] - 1, data + idx[4] - 1);
        const __m256 r1 = loadFourPair (data + idx[1] - 1, data + idx[5] - 1);
        const __m256 r2 = loadFourPair (data + idx[2] - 1, data + idx[6] - 1);
        const __m256 r3 = loadFourPair (data + idx[3] - 1, data + idx[7] - 1);
        // These unpacks and the shuffles below transpose each 128-bit half on its own: the four
        // results are taps 0 to 3, each with frames 0-3 in the low half and 4-7 in the high, the
        // order in which the output is stored.
        const __m256 t0 = _mm256_unpacklo_ps (r0, r1);
        const __m256 t1 = _mm256_unpacklo_ps (r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps (r0, r1);
        const __m256 t3 = _mm256_unpackhi_ps (r2, r3);
        return weighTaps (_mm256_shuffle_ps (t0, t1, 0x44), _mm256_shuffle_ps (t0, t1, 0xEE),
                          _mm256_shuffle_ps (t2, t3, 0x44), _mm256_shuffle_ps (t2, t3, 0xEE), e);
    }

    TESSAREL_AVX_TARGET inline EightFrames eightFramesAt (__m256d pLow, __m256d pHigh) noexcept
    {
        EightFrames e;
        // Four truncated indices from each group of four positions.
        e.iLow = _mm256_cvttpd_epi32 (pLow);
        e.iHigh = _mm256_cvttpd_epi32 (pHigh);
        // Each half's fraction is worked out in double, narrowed to four floats, and the two are
        // joined into one register of eight.
        const __m256 f = _mm256_insertf128_ps (
            _mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_sub_pd (pLow, _mm256_cvtepi32_pd (e.iLow)))),
            _mm256_cvtpd_ps (_mm256_sub_pd (pHigh, _mm256_cvtepi32_pd (e.iHigh))), 1);

        const __m256 half = _mm256_set1_ps (0.5f);
        const __m256 one = _mm256_set1_ps (1.0f);
        const __m256 f2 = _mm256_mul_ps (f, f);
        const __m256 f3 = _mm256_mul_ps (f2, f);
        e.w0 = _mm256_sub_ps (f2, _mm256_mul_ps (half, _mm256_add_ps (f, f3)));
        e.w1 = _mm256_sub_ps (one, _mm256_mul_ps (f2, _mm256_sub_ps (_mm256_set1_ps (2.5f), _mm256_mul_ps (_mm256_set1_ps (1.5f), f))));
        e.w3 = _mm256_mul_ps (half, _mm256_sub_ps (f3, f2));
        e.w2 = _mm256_sub_ps (_mm256_sub_ps (_mm256_sub_ps (one, e.w0), e.w1), e.w3);
        return e;
    }

    TESSAREL_AVX_TARGET inline void addInto (float* out, int k, __m256 value, __m256 gain) noexcept
    {
        _mm256_storeu_ps (out + k, _mm256_add_ps (_mm256_loadu_ps (out + k), _mm256_mul_ps (value, gain)));
    }

    // Read positions p0 + k * step, eight frames at a time.
    struct PositionStepper
    {
        // The frame numbers are held as doubles, so each position is start + k * step in one
        // multiply and add, as in the scalar loop.
        __m256d start, stepVector, kLow, kHigh;

        // _mm256_set_pd takes the top lane first: kLow holds k .. k + 3 from lane 0 up, and kHigh
        // four more.
        TESSAREL_AVX_TARGET PositionStepper (double p0, double step, int k) noexcept
            : start (_mm256_set1_pd (p0)), stepVector (_mm256_set1_pd (step)),
              kLow (_mm256_set_pd ((double) (k + 3), (double) (k + 2), (double) (k + 1), (double) k)),
              kHigh (_mm256_add_pd (kLow, _mm256_set1_pd (4.0)))
        {
        }

        TESSAREL_AVX_TARGET EightFrames next() noexcept
        {
            // Positions come from the frame numbers, never by adding step to the last position, so
            // none drifts from p0 + k * step.
            const auto e = eightFramesAt (_mm256_add_pd (start, _mm256_mul_pd (kLow, stepVector)),
                                          _mm256_add_pd (start, _mm256_mul_pd (kHigh, stepVector)));
            // Moves both groups on to the next eight frames.
            kLow = _mm256_add_pd (kLow, _mm256_set1_pd (8.0));
            kHigh = _mm256_add_pd (kHigh, _mm256_set1_pd (8.0));
            return e;
        }
    };

    // One take's eight frames from frame k on, every frame's four samples fetched on their own.
    template <typename Sample, typename Levels>
    TESSAREL_AVX_TARGET inline void addEight (const Take<Sample, Levels>& take, const EightFrames& e, int k,
                                              float* outLeft, float* outRight) noexcept
    {
        // Aligned for the two stores; the loads then take each frame's index from it.
        alignas (16) int idx[8];
        const __m128i offset = _mm_set1_epi32 (take.offset);
        _mm_store_si128 (reinterpret_cast<__m128i*> (idx), _mm_add_epi32 (e.iLow, offset));
        _mm_store_si128 (reinterpret_cast<__m128i*> (idx + 4), _mm_add_epi32 (e.iHigh, offset));
        // One level per frame, shared by both channels of this take.
        const __m256 gain = levelsAt8 (take.levels, k);
        addInto (outLeft, k, interpolate8 (take.a, idx, e), gain);
        addInto (outRight, k, interpolate8 (take.b, idx, e), gain);
    }

    // A note at its recording's own pitch (step 1, from a whole sample) lands on a sample at
    // every frame: the cubic's weights there are 0, 1, 0 and 0, and it passes the sample
    // through unchanged. Such a run reads its samples straight, eight frames at a time.
    inline bool landsOnSamples (double p0, double step) noexcept
    {
        // Both tests are exact. p0 = 120.0 with step 1 reads sample 120 + k at frame k with
        // fraction 0. A step of 1 only after rounding, or a position a hair off whole, takes the
        // interpolating path instead.
        return exactlyEqual (step, 1.0) && exactlyEqual (p0, std::floor (p0));
    }

    TESSAREL_AVX_TARGET inline __m256 loadEight (const float* at) noexcept { return _mm256_loadu_ps (at); }
    TESSAREL_AVX_TARGET inline __m256 loadEight (const int16_t* at) noexcept
    {
        // Two groups of four samples, widened to 32 bits and joined into eight floats.
        const __m128i low = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (at)));
        const __m128i high = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (at + 4)));
        return _mm256_cvtepi32_ps (_mm256_insertf128_si256 (_mm256_castsi128_si256 (low), high, 1));
    }

    template <typename Sample, typename Levels>
    TESSAREL_AVX_TARGET inline void addSamples (const Take<Sample, Levels>& take, int at, int k, float* outLeft,
                                                float* outRight) noexcept
    {
        const __m256 gain = levelsAt8 (take.levels, k);
        // Eight samples straight from the take, shifted by its offset, with no neighbours read.
        addInto (outLeft, k, loadEight (take.a + at + take.offset), gain);
        addInto (outRight, k, loadEight (take.b + at + take.offset), gain);
    }

    // Frames from k on, eight at a time, of a run that lands on samples; returns the first
    // frame left over.
    template <typename... Takes>
    TESSAREL_AVX_TARGET inline int mixOnSamples (double p0, int k, int count, float* outLeft, float* outRight,
                                                 const Takes&... takes) noexcept
    {
        // The position is whole here, so frame k reads sample first + k.
        const int first = (int) p0;
        for (; k + 8 <= count; k += 8)
            (addSamples (takes, first + k, k, outLeft, outRight), ...);
        return k;
    }

    struct AvxLoop
    {
        template <typename... Takes>
        TESSAREL_AVX_TARGET static void run (double p0, double step, int count, float* outLeft, float* outRight,
                                             const Takes&... takes) noexcept
        {
            // Frames still reading before a recording's start go first, one by one, in either path
            // below.
            int k = mixOpeningFrames (p0, step, count, outLeft, outRight, takes...);
            // A run on the samples skips the interpolation altogether.
            if (landsOnSamples (p0, step))
            {
                k = mixOnSamples (p0, k, count, outLeft, outRight, takes...);
            }
            else if (k + 8 <= count)
            {
                // The stepper is built only when at least one full group of eight remains.
                PositionStepper positions (p0, step, k);
                for (; k + 8 <= count; k += 8)
                {
                    const EightFrames e = positions.next();
                    (addEight (takes, e, k, outLeft, outRight), ...);
                }
            }
            // Whatever is left, fewer than eight frames, goes one at a time.
            for (; k < count; ++k)
                mixFrame (p0, step, k, outLeft, outRight, takes...);
        }
    };
   #endif

    //==============================================================================
   #if TESSAREL_VOICE_WINDOW
    // Eight frames at a step under about 1.7 read from sixteen neighbouring samples: those
    // come in with two loads, and each tap of all eight frames is one two-register permute
    // of them, in place of eight loads and a transpose.
    constexpr int windowLength = 16;
    // The window holds samples first - 1 .. first + 14. Frame 7's index may lie up to 12 above
    // frame 0's, so that its last tap, index + 2, is still inside. At step 1.7, frame 7 lies 11.9
    // ahead, which still fits.
    constexpr int windowSpan = windowLength - 4;  // the furthest frame 7 may lie from frame 0

    TESSAREL_WINDOW_TARGET inline void loadWindow (const float* at, __m256& low, __m256& high) noexcept
    {
        // Sixteen floats from `at` in two unaligned loads.
        low = _mm256_loadu_ps (at);
        high = _mm256_loadu_ps (at + 8);
    }

    TESSAREL_WINDOW_TARGET inline void loadWindow (const int16_t* at, __m256& low, __m256& high) noexcept
    {
        // Eight 16-bit samples in each 128-bit load, widened with sign and turned into floats.
        low = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (at))));
        high = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (at + 8))));
    }

    // The window's four taps for each of eight frames: `o0` holds each frame's sample index
    // less frame 0's, which the window starts one before.
    struct WindowTaps
    {
        // Each tap's place in the 16-sample window for every frame; o1 to o3 are o0 plus one, two
        // and three.
        __m256i o0, o1, o2, o3;
    };

    template <typename Sample>
    TESSAREL_WINDOW_TARGET inline __m256 interpolateWindow (const Sample* from, const WindowTaps& taps, const EightFrames& e) noexcept
    {
        __m256 low, high;
        loadWindow (from, low, high);
        // Each permute picks, for every frame, one of the 16 window values by its lane's index, so
        // all taps come from the two loads alone.
        return weighTaps (_mm256_permutex2var_ps (low, taps.o0, high), _mm256_permutex2var_ps (low, taps.o1, high),
                          _mm256_permutex2var_ps (low, taps.o2, high), _mm256_permutex2var_ps (low, taps.o3, high), e);
    }

    template <typename Sample, typename Levels>
    TESSAREL_WINDOW_TARGET inline void addWindow (const Take<Sample, Levels>& take, const EightFrames& e, const WindowTaps& taps,
                                                  int first, int k, float* outLeft, float* outRight) noexcept
    {
        // The window starts at the tap before frame 0's sample, at this take's offset.
        const int from = first + take.offset - 1;
        const __m256 gain = levelsAt8 (take.levels, k);
        addInto (outLeft, k, interpolateWindow (take.a + from, taps, e), gain);
        addInto (outRight, k, interpolateWindow (take.b + from, taps, e), gain);
    }

    struct WindowLoop
    {
        template <typename... Takes>
        TESSAREL_WINDOW_TARGET static void run (double p0, double step, int count, float* outLeft, float* outRight,
                                                const Takes&... takes) noexcept
        {
            int k = mixOpeningFrames (p0, step, count, outLeft, outRight, takes...);
            if (landsOnSamples (p0, step))
            {
                k = mixOnSamples (p0, k, count, outLeft, outRight, takes...);
            }
            else if (k + 8 <= count)
            {
                // Worked out once for the run, since the takes' ends do not change within it.
                const double end = commonEnd (takes...);
                PositionStepper positions (p0, step, k);
                for (; k + 8 <= count; k += 8)
                {
                    const EightFrames e = positions.next();
                    // Frame 0's index and frame 7's bound the samples this group needs.
                    const int first = _mm_cvtsi128_si32 (e.iLow);
                    const int last = _mm_extract_epi32 (e.iHigh, 3);
                    // The window reads up to sample first + 14, which every take must hold.
                    if (last - first <= windowSpan && (double) first + (windowLength - 4) <= end)
                    {
                        // o0 is each frame's index less frame 0's. With first = 100 and frame 3 at
                        // index 105, o0 = 5, the window's sixth value, sample 104, which is frame
                        // 3's first tap.
                        WindowTaps taps;
                        const __m256i one = _mm256_set1_epi32 (1);
                        taps.o0 = _mm256_sub_epi32 (_mm256_inserti128_si256 (_mm256_castsi128_si256 (e.iLow), e.iHigh, 1),
                                                    _mm256_set1_epi32 (first));
                        taps.o1 = _mm256_add_epi32 (taps.o0, one);
                        taps.o2 = _mm256_add_epi32 (taps.o1, one);
                        taps.o3 = _mm256_add_epi32 (taps.o2, one);
                        (addWindow (takes, e, taps, first, k, outLeft, outRight), ...);
                    }
                    else
                    {
                        (addEight (takes, e, k, outLeft, outRight), ...);
                    }
                }
            }
            for (; k < count; ++k)
                mixFrame (p0, step, k, outLeft, outRight, takes...);
        }
    };
   #endif

   #if TESSAREL_VOICE_WINDOW
    //==============================================================================
    // Sixteen frames to a 512-bit register: a window of 32 neighbouring samples serves
    // sixteen frames at a step under about 1.8, and a run's last frames, short of sixteen,
    // go through the same path under a mask instead of one at a time.
    constexpr int wideLength = 32;
    // A 32-sample window starting at first - 1 can serve a last frame whose index lies up to 28
    // above frame 0's.
    constexpr int wideSpan = wideLength - 4;  // the furthest frame 15 may lie from frame 0

    // The mask is ignored: a steady level needs no read.
    TESSAREL_WIDE_TARGET inline __m512 levelsAt16 (SteadyLevel levels, int, __mmask16) noexcept { return _mm512_set1_ps (levels.value); }
    TESSAREL_WIDE_TARGET inline __m512 levelsAt16 (LevelArray levels, int k, __mmask16 m) noexcept
    {
        // Masked-off lanes are not read and come back as zero, so a run's last frames never read
        // levels past the array's end.
        return _mm512_maskz_loadu_ps (m, levels.values + k);
    }
    TESSAREL_WIDE_TARGET inline __m512 levelsAt16 (ScaledLevelArray levels, int k, __mmask16 m) noexcept
    {
        return _mm512_mul_ps (_mm512_maskz_loadu_ps (m, levels.values + k), _mm512_set1_ps (levels.scale));
    }

    TESSAREL_WIDE_TARGET inline void loadWide (const float* at, __m512& low, __m512& high) noexcept
    {
        // Thirty-two floats from `at` in two unaligned loads.
        low = _mm512_loadu_ps (at);
        high = _mm512_loadu_ps (at + 16);
    }

    TESSAREL_WIDE_TARGET inline void loadWide (const int16_t* at, __m512& low, __m512& high) noexcept
    {
        // Sixteen 16-bit samples in each 256-bit load, widened with sign and turned into floats.
        low = _mm512_cvtepi32_ps (_mm512_cvtepi16_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (at))));
        high = _mm512_cvtepi32_ps (_mm512_cvtepi16_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (at + 16))));
    }

    // Sixteen samples from `at` on, as floats, reading only the first n of them.
    TESSAREL_WIDE_TARGET inline __m512 loadSixteen (const float* at, __mmask16 m) noexcept { return _mm512_maskz_loadu_ps (m, at); }
    // Only the first n samples, as the mask says, are read; the others come back as zero. This
    // masked 16-bit load is why the wide loop needs AVX512BW.
    TESSAREL_WIDE_TARGET inline __m512 loadSixteen (const int16_t* at, __mmask16 m) noexcept
    {
        return _mm512_cvtepi32_ps (_mm512_cvtepi16_epi32 (_mm256_maskz_loadu_epi16 (m, at)));
    }

    TESSAREL_WIDE_TARGET inline void addInto16 (float* out, int k, __mmask16 m, __m512 value, __m512 gain) noexcept
    {
        // Lanes outside the mask are neither read nor written, so a short group touches only its
        // own frames in the output.
        _mm512_mask_storeu_ps (out + k, m, _mm512_add_ps (_mm512_maskz_loadu_ps (m, out + k), _mm512_mul_ps (value, gain)));
    }

    struct SixteenFrames
    {
        __m512d pLow, pHigh;  // the read positions of frames 0-7 and 8-15
        __m512i idx;
        __m512 w0, w1, w2, w3;
    };

    TESSAREL_WIDE_TARGET inline SixteenFrames sixteenFramesAt (__m512d pLow, __m512d pHigh) noexcept
    {
        SixteenFrames e;
        e.pLow = pLow;
        e.pHigh = pHigh;
        // Eight truncated indices from each group of eight positions, joined into sixteen.
        const __m256i iLow = _mm512_cvttpd_epi32 (pLow);
        const __m256i iHigh = _mm512_cvttpd_epi32 (pHigh);
        e.idx = _mm512_inserti64x4 (_mm512_castsi256_si512 (iLow), iHigh, 1);
        // Each half's fraction is worked out in double and narrowed to eight floats.
        const __m256 fLow = _mm512_cvtpd_ps (_mm512_sub_pd (pLow, _mm512_cvtepi32_pd (iLow)));
        const __m256 fHigh = _mm512_cvtpd_ps (_mm512_sub_pd (pHigh, _mm512_cvtepi32_pd (iHigh)));
        // The two eight-float halves are joined as groups of 64-bit lanes, which AVX512F can
        // insert, and then read back as sixteen floats.
        const __m512 f = _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (fLow)), _mm256_castps_pd (fHigh), 1));

        const __m512 half = _mm512_set1_ps (0.5f);
        const __m512 one = _mm512_set1_ps (1.0f);
        const __m512 f2 = _mm512_mul_ps (f, f);
        const __m512 f3 = _mm512_mul_ps (f2, f);
        e.w0 = _mm512_sub_ps (f2, _mm512_mul_ps (half, _mm512_add_ps (f, f3)));
        e.w1 = _mm512_sub_ps (one, _mm512_mul_ps (f2, _mm512_sub_ps (_mm512_set1_ps (2.5f), _mm512_mul_ps (_mm512_set1_ps (1.5f), f))));
        e.w3 = _mm512_mul_ps (half, _mm512_sub_ps (f3, f2));
        e.w2 = _mm512_sub_ps (_mm512_sub_ps (_mm512_sub_ps (one, e.w0), e.w1), e.w3);
        return e;
    }

    // Read positions p0 + k * step, sixteen frames at a time.
    struct WidePositionStepper
    {
        __m512d start, stepVector, kLow, kHigh;

        TESSAREL_WIDE_TARGET WidePositionStepper (double p0, double step, int k) noexcept
            : start (_mm512_set1_pd (p0)), stepVector (_mm512_set1_pd (step)),
              kLow (_mm512_add_pd (_mm512_set1_pd ((double) k), _mm512_set_pd (7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0))),
              kHigh (_mm512_add_pd (kLow, _mm512_set1_pd (8.0)))
        {
        }

        TESSAREL_WIDE_TARGET SixteenFrames next() noexcept
        {
            // Always sixteen positions, from the frame numbers, even when fewer frames remain; the
            // lanes past the run are left out later by the mask.
            const auto e = sixteenFramesAt (_mm512_add_pd (start, _mm512_mul_pd (kLow, stepVector)),
                                            _mm512_add_pd (start, _mm512_mul_pd (kHigh, stepVector)));
            // Moves both groups on to the next sixteen frames.
            kLow = _mm512_add_pd (kLow, _mm512_set1_pd (16.0));
            kHigh = _mm512_add_pd (kHigh, _mm512_set1_pd (16.0));
            return e;
        }
    };

    TESSAREL_WIDE_TARGET inline __m512 weighTaps16 (__m512 x0, __m512 x1, __m512 x2, __m512 x3, const SixteenFrames& e) noexcept
    {
        return _mm512_add_ps (_mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (e.w0, x0), _mm512_mul_ps (e.w1, x1)), _mm512_mul_ps (e.w2, x2)),
                              _mm512_mul_ps (e.w3, x3));
    }

    struct WideTaps
    {
        __m512i o0, o1, o2, o3;
    };

    template <typename Sample>
    TESSAREL_WIDE_TARGET inline __m512 interpolateWide (const Sample* from, const WideTaps& taps, const SixteenFrames& e) noexcept
    {
        __m512 low, high;
        loadWide (from, low, high);
        return weighTaps16 (_mm512_permutex2var_ps (low, taps.o0, high), _mm512_permutex2var_ps (low, taps.o1, high),
                            _mm512_permutex2var_ps (low, taps.o2, high), _mm512_permutex2var_ps (low, taps.o3, high), e);
    }

    template <typename Sample, typename Levels>
    TESSAREL_WIDE_TARGET inline void addWide (const Take<Sample, Levels>& take, const SixteenFrames& e, const WideTaps& taps,
                                              int first, int k, __mmask16 m, float* outLeft, float* outRight) noexcept
    {
        // The window starts at the tap before frame 0's sample, at this take's offset.
        const int from = first + take.offset - 1;
        // The level mask keeps a short group from reading levels past the run.
        const __m512 gain = levelsAt16 (take.levels, k, m);
        addInto16 (outLeft, k, m, interpolateWide (take.a + from, taps, e), gain);
        addInto16 (outRight, k, m, interpolateWide (take.b + from, taps, e), gain);
    }

    template <typename Sample, typename Levels>
    TESSAREL_WIDE_TARGET inline void addSixteenSamples (const Take<Sample, Levels>& take, int at, int k, __mmask16 m,
                                                        float* outLeft, float* outRight) noexcept
    {
        // The same mask bounds the levels, the samples and the output.
        const __m512 gain = levelsAt16 (take.levels, k, m);
        addInto16 (outLeft, k, m, loadSixteen (take.a + at + take.offset, m), gain);
        addInto16 (outRight, k, m, loadSixteen (take.b + at + take.offset, m), gain);
    }

    TESSAREL_WIDE_TARGET inline __mmask16 firstFrames (int n) noexcept
    {
        // The low n bits: n = 5 gives 0x1f. Sixteen or more frames set all of them, so the shift
        // stays within its type.
        return n >= 16 ? (__mmask16) 0xffff : (__mmask16) ((1u << n) - 1u);
    }

    struct WideLoop
    {
        template <typename... Takes>
        TESSAREL_WIDE_TARGET static void run (double p0, double step, int count, float* outLeft, float* outRight,
                                              const Takes&... takes) noexcept
        {
            int k = mixOpeningFrames (p0, step, count, outLeft, outRight, takes...);
            if (landsOnSamples (p0, step))
            {
                // Frame k reads sample first + k, as in the eight-frame path.
                const int first = (int) p0;
                // Every group, the last one included, goes through the mask, so nothing is left
                // for a scalar tail.
                for (; k < count; k += 16)
                {
                    const __mmask16 m = firstFrames (count - k);
                    (addSixteenSamples (takes, first + k, k, m, outLeft, outRight), ...);
                }
                return;
            }

            // Worked out once for the run, since the takes' ends do not change within it.
            const double end = commonEnd (takes...);
            WidePositionStepper positions (p0, step, k);
            for (; k < count; k += 16)
            {
                // n is sixteen except in the run's last group.
                const int n = std::min (16, count - k);
                const SixteenFrames e = positions.next();
                // Sixty-four-byte aligned for the aligned store, and read back to find the group's
                // first and last real frames.
                alignas (64) int idx[16];
                _mm512_store_si512 (idx, e.idx);
                // Only the first n frames count. Lanes beyond them still permute with whatever
                // offsets they get, but their results are never stored.
                const int first = idx[0];
                // The window reads from sample first - 1 to first + 30, which every take must
                // hold, and the last frame's taps must lie within it.
                if (idx[n - 1] - first <= wideSpan && (double) first + (wideLength - 4) <= end)
                {
                    WideTaps taps;
                    const __m512i one = _mm512_set1_epi32 (1);
                    // Each frame's first tap relative to the window, which starts one before frame
                    // 0's sample.
                    taps.o0 = _mm512_sub_epi32 (e.idx, _mm512_set1_epi32 (first));
                    taps.o1 = _mm512_add_epi32 (taps.o0, one);
                    taps.o2 = _mm512_add_epi32 (taps.o1, one);
                    taps.o3 = _mm512_add_epi32 (taps.o2, one);
                    // A short group goes through the same path with only its first n frames
                    // written.
                    const __mmask16 m = firstFrames (n);
                    (addWide (takes, e, taps, first, k, m, outLeft, outRight), ...);
                }
                else if (n == 16)
                {
                    // Each half as the eight-frame loop takes it, its taps fetched frame by frame.
                    const EightFrames low = eightFramesAt (_mm512_castpd512_pd256 (e.pLow), _mm512_extractf64x4_pd (e.pLow, 1));
                    // The sixteen positions are split back into four groups of four, as
                    // eightFramesAt takes them, without being worked out again.
                    const EightFrames high = eightFramesAt (_mm512_castpd512_pd256 (e.pHigh), _mm512_extractf64x4_pd (e.pHigh, 1));
                    (addEight (takes, low, k, outLeft, outRight), ...);
                    (addEight (takes, high, k + 8, outLeft, outRight), ...);
                }
                else
                {
                    // A short group that cannot use the window goes frame by frame to the run's
                    // end, and the loop then stops, since k + 16 passes count.
                    for (int j = k; j < count; ++j)
                        mixFrame (p0, step, j, outLeft, outRight, takes...);
                }
            }
        }
    };
   #endif

    //==============================================================================
    // Both forms of recording through one loop: floats as they are, 16-bit integers with
    // their scale folded into the level.
    template <typename Function>
    inline void withSampleType (const VoiceSource& s, Function&& function) noexcept
    {
        // A 16-bit left channel picks the compact form. The argument is only a value whose type
        // names the sample type, for the template to see.
        if (s.left16 != nullptr)
            function (int16_t {});
        else
            function (float {});
    }

    template <typename Sample>
    inline auto steadyTake (const VoiceSource& s, int offset, float level) noexcept
    {
        // The recording's scale folds into the single level once, so the loop multiplies once per
        // frame as for floats.
        if constexpr (std::is_same_v<Sample, int16_t>)
            return takeOf<int16_t> (s, offset, SteadyLevel { level * s.scale });
        else
            return takeOf<float> (s, offset, SteadyLevel { level });
    }

    template <typename Sample>
    inline auto envelopeTake (const VoiceSource& s, int offset, const float* levels) noexcept
    {
        // The scale is applied frame by frame as each level is read, leaving the envelope's
        // scratch untouched.
        if constexpr (std::is_same_v<Sample, int16_t>)
            return takeOf<int16_t> (s, offset, ScaledLevelArray { levels, s.scale });
        else
            return takeOf<float> (s, offset, LevelArray { levels });
    }

    template <typename Loop>
    struct KernelOf
    {
        // A lone take plays at offset 0, from the run's own positions.
        static void steady (const VoiceSource& s, double p0, double step, int count, float level,
                            float* outLeft, float* outRight) noexcept
        {
            withSampleType (s, [&] (auto sample)
                            { Loop::run (p0, step, count, outLeft, outRight, steadyTake<decltype (sample)> (s, 0, level)); });
        }

        static void envelope (const VoiceSource& s, double p0, double step, int count, const float* levels,
                              float* outLeft, float* outRight) noexcept
        {
            withSampleType (s, [&] (auto sample)
                            { Loop::run (p0, step, count, outLeft, outRight, envelopeTake<decltype (sample)> (s, 0, levels)); });
        }

        // Two takes held alike go through the loop together; a compact take beside a float
        // one goes through it twice, at the same read positions, which sums the same.
        template <typename Main, typename Along>
        static void pair (double p0, double step, int count, float* outLeft, float* outRight, const Main& main,
                          const Along& along) noexcept
        {
            // Compared by channel pointer type, which is the sample type of each take.
            if constexpr (std::is_same_v<decltype (main.a), decltype (along.a)>)
            {
                Loop::run (p0, step, count, outLeft, outRight, main, along);
            }
            else
            {
                Loop::run (p0, step, count, outLeft, outRight, main);
                Loop::run (p0, step, count, outLeft, outRight, along);
            }
        }

        static void pairSteady (const VoiceSource& main, const VoiceSource& along, int offset, double p0, double step,
                                int count, float level, float alongLevel, float* outLeft, float* outRight) noexcept
        {
            // Four combinations of float and 16-bit takes, each with its own level; the blended
            // take reads `offset` samples from the main take.
            withSampleType (main, [&] (auto mainSample) {
                withSampleType (along, [&] (auto alongSample) {
                    pair (p0, step, count, outLeft, outRight, steadyTake<decltype (mainSample)> (main, 0, level),
                          steadyTake<decltype (alongSample)> (along, offset, alongLevel));
                });
            });
        }

        static void pairEnvelope (const VoiceSource& main, const VoiceSource& along, int offset, double p0, double step,
                                  int count, const float* levels, const float* alongLevels, float* outLeft,
                                  float* outRight) noexcept
        {
            withSampleType (main, [&] (auto mainSample) {
                withSampleType (along, [&] (auto alongSample) {
                    // The blended take has its own level array, read frame by frame alongside the
                    // main take's.
                    pair (p0, step, count, outLeft, outRight, envelopeTake<decltype (mainSample)> (main, 0, levels),
                          envelopeTake<decltype (alongSample)> (along, offset, alongLevels));
                });
            });
        }
    };

   #if TESSAREL_VOICE_WINDOW
    bool processorHasAvx512vl() noexcept
    {
        // The feature bits are read before the first query.
        __builtin_cpu_init();
        // All three must be present, as the window loop's target attribute names all three.
        return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0
            && __builtin_cpu_supports ("avx2") != 0;
    }

    bool processorHasAvx512bw() noexcept
    {
        // The wide loop's 16-bit masked loads need AVX512BW on top of the window loop's features.
        return processorHasAvx512vl() && __builtin_cpu_supports ("avx512bw") != 0;
    }
   #endif

    bool processorHasAvx() noexcept
    {
       #if TESSAREL_VOICE_AVX && (defined(__GNUC__) || defined(__clang__))
        __builtin_cpu_init();  // we may be asked from a static initialiser, before main
        return __builtin_cpu_supports ("avx") != 0;  // also checks that the system saves the AVX registers
       #else
        // Used where the compiler has no CPU-feature builtins.
        return juce::SystemStats::hasAVX();
       #endif
    }
}

// Hints the cache lines the coming frames will read, from the tap before the first position to two
// past the last, clamped to the recording's end.
void prefetchAhead (const VoiceSource& source, double position, double step, int frames) noexcept
{
   #if TESSAREL_VOICE_SSE2
    // Written as a negation so that a NaN position, which fails both comparisons, returns too.
    if (! (position >= 0.0 && position < source.end) || frames <= 0)
        return;
    // Position 10.5, step 1 and 64 frames give first = 9 and last = 76.
    const int first = std::max ((int) position - 1, 0);
    const int last = (int) std::min (position + (double) frames * step, source.end) + 2;
    const auto fetch = [] (const auto* from, const auto* to)
    {
        // Prefetches in steps of 64 bytes, one cache line on common x86 processors.
        constexpr std::ptrdiff_t line = 64;
        // Hints from the first byte through the last sample's address; a line may be hinted twice,
        // which does no harm.
        for (auto* at = reinterpret_cast<const char*> (from); at <= reinterpret_cast<const char*> (to); at += line)
            _mm_prefetch (at, _MM_HINT_T0);
    };
    if (source.left16 != nullptr)
    {
        fetch (source.left16 + first, source.left16 + last);
        // A recording whose two channels share one pointer is fetched once.
        if (source.right16 != source.left16)
            fetch (source.right16 + first, source.right16 + last);
    }
    else if (source.left != nullptr)
    {
        fetch (source.left + first, source.left + last);
        if (source.right != source.left)
            fetch (source.right + first, source.right + last);
    }
   #else
    juce::ignoreUnused (source, position, step, frames);
   #endif
}

const VoiceKernel& scalarVoiceKernel() noexcept
{
    // The kernel's name and its four entry points, built once on first call; the language makes
    // that first construction happen only once even when called from several threads.
    static const VoiceKernel kernel { "scalar", KernelOf<ScalarLoop>::steady, KernelOf<ScalarLoop>::envelope,
                                      KernelOf<ScalarLoop>::pairSteady, KernelOf<ScalarLoop>::pairEnvelope };
    return kernel;
}

const VoiceKernel& sse2VoiceKernel() noexcept
{
   #if TESSAREL_VOICE_SSE2
    static const VoiceKernel kernel { "sse2", KernelOf<Sse2Loop>::steady, KernelOf<Sse2Loop>::envelope,
                                      KernelOf<Sse2Loop>::pairSteady, KernelOf<Sse2Loop>::pairEnvelope };
    return kernel;
   #else
    return scalarVoiceKernel();
   #endif
}

const VoiceKernel& avxVoiceKernel() noexcept
{
   #if TESSAREL_VOICE_AVX
    static const VoiceKernel kernel { "avx", KernelOf<AvxLoop>::steady, KernelOf<AvxLoop>::envelope,
                                      KernelOf<AvxLoop>::pairSteady, KernelOf<AvxLoop>::pairEnvelope };
    // The kernel object exists whenever AVX code was built, but is handed out only if this
    // processor can run it.
    if (processorHasAvx())
        return kernel;
   #endif
    // Without AVX the chain goes on to SSE2, and from there to scalar where SSE2 was not built.
    return sse2VoiceKernel();
}

const VoiceKernel& windowVoiceKernel() noexcept
{
   #if TESSAREL_VOICE_WINDOW
    static const VoiceKernel kernel { "avx512vl", KernelOf<WindowLoop>::steady, KernelOf<WindowLoop>::envelope,
                                      KernelOf<WindowLoop>::pairSteady, KernelOf<WindowLoop>::pairEnvelope };
    // Without the window loop's features this falls back to the AVX kernel.
    if (processorHasAvx512vl())
        return kernel;
   #endif
    return avxVoiceKernel();
}

const VoiceKernel& wideVoiceKernel() noexcept
{
   #if TESSAREL_VOICE_WINDOW
    static const VoiceKernel kernel { "avx512", KernelOf<WideLoop>::steady, KernelOf<WideLoop>::envelope,
                                      KernelOf<WideLoop>::pairSteady, KernelOf<WideLoop>::pairEnvelope };
    // Without AVX512BW the chain goes on to the window kernel, then AVX, SSE2 and scalar.
    if (processorHasAvx512bw())
        return kernel;
   #endif
    return windowVoiceKernel();
}

const VoiceKernel& bestVoiceKernel() noexcept
{
    // The processor is checked once, on first call; every later call returns the same kernel.
    static const VoiceKernel& best = wideVoiceKernel();
    return best;
}

} // namespace tessarel
