#include "sound/VoiceKernel.h"

// Every path must round as the scalar one does: no multiply and add may be fused into one,
// which the compiler would otherwise do wherever the target has FMA (AVX-512 does).
#if defined(__clang__)
 #pragma clang fp contract(off)
#elif defined(__GNUC__)
 #pragma GCC optimize ("fp-contract=off")
#endif

#include <juce_core/juce_core.h>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <immintrin.h>
 #define TESSAREL_VOICE_SSE2 1
 // The AVX loop is compiled for AVX on its own and only called when the processor has it.
 #if defined(__GNUC__) || defined(__clang__)
  #define TESSAREL_VOICE_AVX 1
  #define TESSAREL_AVX_TARGET __attribute__ ((target ("avx")))
  // The window loop needs AVX-512's two-register permute, on 256-bit registers only.
  #define TESSAREL_VOICE_WINDOW 1
  #define TESSAREL_WINDOW_TARGET __attribute__ ((target ("avx2,avx512f,avx512vl")))
 #elif defined(_MSC_VER)
  #define TESSAREL_VOICE_AVX 1
  #define TESSAREL_AVX_TARGET
  #define TESSAREL_VOICE_WINDOW 0
 #else
  #define TESSAREL_VOICE_AVX 0
  #define TESSAREL_VOICE_WINDOW 0
 #endif
#else
 #define TESSAREL_VOICE_SSE2 0
 #define TESSAREL_VOICE_AVX 0
 #define TESSAREL_VOICE_WINDOW 0
#endif

namespace tessarel
{

namespace
{
    struct SteadyLevel
    {
        float value;
        float operator[] (int) const noexcept { return value; }
    };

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

    template <typename Sample> const Sample* channelA (const VoiceSource& s) noexcept;
    template <typename Sample> const Sample* channelB (const VoiceSource& s) noexcept;
    template <> const float* channelA<float> (const VoiceSource& s) noexcept { return s.left; }
    template <> const float* channelB<float> (const VoiceSource& s) noexcept { return s.right; }
    template <> const int16_t* channelA<int16_t> (const VoiceSource& s) noexcept { return s.left16; }
    template <> const int16_t* channelB<int16_t> (const VoiceSource& s) noexcept { return s.right16; }

    template <typename Sample, typename Levels>
    inline void mixFrame (const VoiceSource& source, double p0, double step, int k, Levels levels,
                          float* outLeft, float* outRight) noexcept
    {
        const double position = p0 + (double) k * step;
        const int idx = (int) position;
        const TapWeights w ((float) (position - (double) idx));
        // The first frame of a recording has no left neighbour: it stands in for itself.
        const int before = std::max (idx - 1, 0);
        const Sample* a = channelA<Sample> (source);
        const Sample* b = channelB<Sample> (source);
        outLeft[k] += w.apply ((float) a[before], (float) a[idx], (float) a[idx + 1], (float) a[idx + 2]) * levels[k];
        outRight[k] += w.apply ((float) b[before], (float) b[idx], (float) b[idx + 1], (float) b[idx + 2]) * levels[k];
    }

    // Frames whose read position is below 1 need the clamped left neighbour; positions
    // only grow, so they all come first. Returns how many there are.
    template <typename Sample, typename Levels>
    inline int mixOpeningFrames (const VoiceSource& source, double p0, double step, int count, Levels levels,
                                 float* outLeft, float* outRight) noexcept
    {
        int k = 0;
        while (k < count && p0 + (double) k * step < 1.0)
            mixFrame<Sample> (source, p0, step, k++, levels, outLeft, outRight);
        return k;
    }

    template <typename Sample, typename Levels>
    void mixScalar (const VoiceSource& source, double p0, double step, int count, Levels levels,
                    float* outLeft, float* outRight) noexcept
    {
        for (int k = 0; k < count; ++k)
            mixFrame<Sample> (source, p0, step, k, levels, outLeft, outRight);
    }

    //==============================================================================
   #if TESSAREL_VOICE_SSE2
    inline __m128 levelsAt (SteadyLevel levels, int) noexcept { return _mm_set1_ps (levels.value); }
    inline __m128 levelsAt (LevelArray levels, int k) noexcept { return _mm_loadu_ps (levels.values + k); }
    inline __m128 levelsAt (ScaledLevelArray levels, int k) noexcept
    {
        return _mm_mul_ps (_mm_loadu_ps (levels.values + k), _mm_set1_ps (levels.scale));
    }

    // Four neighbouring samples, from `at` on, as floats.
    inline __m128 loadFour (const float* at) noexcept { return _mm_loadu_ps (at); }
    inline __m128 loadFour (const int16_t* at) noexcept
    {
        const __m128i v = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (at));
        return _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (v, v), 16));
    }

    template <typename Sample>
    inline __m128 interpolate4 (const Sample* data, const int* idx, __m128 w0, __m128 w1, __m128 w2, __m128 w3) noexcept
    {
        __m128 x0 = loadFour (data + idx[0] - 1);
        __m128 x1 = loadFour (data + idx[1] - 1);
        __m128 x2 = loadFour (data + idx[2] - 1);
        __m128 x3 = loadFour (data + idx[3] - 1);
        _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        return _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (w0, x0), _mm_mul_ps (w1, x1)), _mm_mul_ps (w2, x2)),
                           _mm_mul_ps (w3, x3));
    }

    // Four frames from frame k on; every read position must be at least 1.
    template <typename Sample, typename Levels>
    inline void mixFour (const VoiceSource& source, __m128d p01, __m128d p23, int k, Levels levels,
                         float* outLeft, float* outRight) noexcept
    {
        const __m128i i01 = _mm_cvttpd_epi32 (p01);
        const __m128i i23 = _mm_cvttpd_epi32 (p23);
        const __m128 f = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (i01))),
                                        _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (i23))));
        alignas (16) int idx[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (idx), _mm_unpacklo_epi64 (i01, i23));

        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 f2 = _mm_mul_ps (f, f);
        const __m128 f3 = _mm_mul_ps (f2, f);
        const __m128 w0 = _mm_sub_ps (f2, _mm_mul_ps (half, _mm_add_ps (f, f3)));
        const __m128 w1 = _mm_sub_ps (one, _mm_mul_ps (f2, _mm_sub_ps (_mm_set1_ps (2.5f), _mm_mul_ps (_mm_set1_ps (1.5f), f))));
        const __m128 w3 = _mm_mul_ps (half, _mm_sub_ps (f3, f2));
        const __m128 w2 = _mm_sub_ps (_mm_sub_ps (_mm_sub_ps (one, w0), w1), w3);

        const __m128 gain = levelsAt (levels, k);
        const __m128 l = interpolate4 (channelA<Sample> (source), idx, w0, w1, w2, w3);
        const __m128 r = interpolate4 (channelB<Sample> (source), idx, w0, w1, w2, w3);
        _mm_storeu_ps (outLeft + k, _mm_add_ps (_mm_loadu_ps (outLeft + k), _mm_mul_ps (l, gain)));
        _mm_storeu_ps (outRight + k, _mm_add_ps (_mm_loadu_ps (outRight + k), _mm_mul_ps (r, gain)));
    }

    inline void positionsAt (double p0, double step, int k, __m128d& p01, __m128d& p23) noexcept
    {
        const __m128d start = _mm_set1_pd (p0);
        const __m128d stepVector = _mm_set1_pd (step);
        p01 = _mm_add_pd (start, _mm_mul_pd (_mm_set_pd ((double) (k + 1), (double) k), stepVector));
        p23 = _mm_add_pd (start, _mm_mul_pd (_mm_set_pd ((double) (k + 3), (double) (k + 2)), stepVector));
    }

    template <typename Sample, typename Levels>
    void mixSse2 (const VoiceSource& source, double p0, double step, int count, Levels levels,
                  float* outLeft, float* outRight) noexcept
    {
        int k = mixOpeningFrames<Sample> (source, p0, step, count, levels, outLeft, outRight);
        for (; k + 4 <= count; k += 4)
        {
            __m128d p01, p23;
            positionsAt (p0, step, k, p01, p23);
            mixFour<Sample> (source, p01, p23, k, levels, outLeft, outRight);
        }
        for (; k < count; ++k)
            mixFrame<Sample> (source, p0, step, k, levels, outLeft, outRight);
    }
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
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (low)), _mm_loadu_ps (high), 1);
    }

    TESSAREL_AVX_TARGET inline __m256 loadFourPair (const int16_t* low, const int16_t* high) noexcept
    {
        const __m128i l = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (low)));
        const __m128i h = _mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (high)));
        return _mm256_cvtepi32_ps (_mm256_insertf128_si256 (_mm256_castsi128_si256 (l), h, 1));
    }

    TESSAREL_AVX_TARGET inline __m256 weighTaps (__m256 x0, __m256 x1, __m256 x2, __m256 x3,
                                                 __m256 w0, __m256 w1, __m256 w2, __m256 w3) noexcept
    {
        return _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (w0, x0), _mm256_mul_ps (w1, x1)), _mm256_mul_ps (w2, x2)),
                              _mm256_mul_ps (w3, x3));
    }

    // Frames j and j + 4 share a register, one in each 128-bit half; the in-lane transpose
    // then gives the four taps of all eight frames.
    template <typename Sample>
    TESSAREL_AVX_TARGET inline __m256 interpolate8 (const Sample* data, const int* idx,
                                                    __m256 w0, __m256 w1, __m256 w2, __m256 w3) noexcept
    {
        const __m256 r0 = loadFourPair (data + idx[0] - 1, data + idx[4] - 1);
        const __m256 r1 = loadFourPair (data + idx[1] - 1, data + idx[5] - 1);
        const __m256 r2 = loadFourPair (data + idx[2] - 1, data + idx[6] - 1);
        const __m256 r3 = loadFourPair (data + idx[3] - 1, data + idx[7] - 1);
        const __m256 t0 = _mm256_unpacklo_ps (r0, r1);
        const __m256 t1 = _mm256_unpacklo_ps (r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps (r0, r1);
        const __m256 t3 = _mm256_unpackhi_ps (r2, r3);
        return weighTaps (_mm256_shuffle_ps (t0, t1, 0x44), _mm256_shuffle_ps (t0, t1, 0xEE),
                          _mm256_shuffle_ps (t2, t3, 0x44), _mm256_shuffle_ps (t2, t3, 0xEE), w0, w1, w2, w3);
    }

    // Eight frames' read positions, split into sample index and fraction, and their tap weights.
    struct EightFrames
    {
        __m128i iLow, iHigh;  // the sample index of frames 0-3 and 4-7
        __m256 w0, w1, w2, w3;
    };

    TESSAREL_AVX_TARGET inline EightFrames eightFramesAt (__m256d pLow, __m256d pHigh) noexcept
    {
        EightFrames e;
        e.iLow = _mm256_cvttpd_epi32 (pLow);
        e.iHigh = _mm256_cvttpd_epi32 (pHigh);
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
        __m256d start, stepVector, kLow, kHigh;

        TESSAREL_AVX_TARGET PositionStepper (double p0, double step, int k) noexcept
            : start (_mm256_set1_pd (p0)), stepVector (_mm256_set1_pd (step)),
              kLow (_mm256_set_pd ((double) (k + 3), (double) (k + 2), (double) (k + 1), (double) k)),
              kHigh (_mm256_add_pd (kLow, _mm256_set1_pd (4.0)))
        {
        }

        TESSAREL_AVX_TARGET EightFrames next() noexcept
        {
            const auto e = eightFramesAt (_mm256_add_pd (start, _mm256_mul_pd (kLow, stepVector)),
                                          _mm256_add_pd (start, _mm256_mul_pd (kHigh, stepVector)));
            kLow = _mm256_add_pd (kLow, _mm256_set1_pd (8.0));
            kHigh = _mm256_add_pd (kHigh, _mm256_set1_pd (8.0));
            return e;
        }
    };

    // Eight frames from frame k on, every frame's four samples fetched on their own.
    template <typename Sample, typename Levels>
    TESSAREL_AVX_TARGET inline void mixEight (const Sample* a, const Sample* b, const EightFrames& e, int k, Levels levels,
                                              float* outLeft, float* outRight) noexcept
    {
        alignas (16) int idx[8];
        _mm_store_si128 (reinterpret_cast<__m128i*> (idx), e.iLow);
        _mm_store_si128 (reinterpret_cast<__m128i*> (idx + 4), e.iHigh);
        const __m256 gain = levelsAt8 (levels, k);
        addInto (outLeft, k, interpolate8 (a, idx, e.w0, e.w1, e.w2, e.w3), gain);
        addInto (outRight, k, interpolate8 (b, idx, e.w0, e.w1, e.w2, e.w3), gain);
    }

    template <typename Sample, typename Levels>
    TESSAREL_AVX_TARGET void mixAvx (const VoiceSource& source, double p0, double step, int count, Levels levels,
                                     float* outLeft, float* outRight) noexcept
    {
        int k = mixOpeningFrames<Sample> (source, p0, step, count, levels, outLeft, outRight);

        if (k + 8 <= count)
        {
            const Sample* a = channelA<Sample> (source);
            const Sample* b = channelB<Sample> (source);
            PositionStepper positions (p0, step, k);
            for (; k + 8 <= count; k += 8)
                mixEight<Sample> (a, b, positions.next(), k, levels, outLeft, outRight);
        }

        for (; k < count; ++k)
            mixFrame<Sample> (source, p0, step, k, levels, outLeft, outRight);
    }
   #endif

    //==============================================================================
   #if TESSAREL_VOICE_WINDOW
    // Eight frames at a step under about 1.7 read from sixteen neighbouring samples: those
    // come in with two loads, and each tap of all eight frames is one two-register permute
    // of them, in place of eight loads and a transpose.
    constexpr int windowLength = 16;
    constexpr int windowSpan = windowLength - 4;  // the furthest frame 7 may lie from frame 0

    TESSAREL_WINDOW_TARGET inline void loadWindow (const float* at, __m256& low, __m256& high) noexcept
    {
        low = _mm256_loadu_ps (at);
        high = _mm256_loadu_ps (at + 8);
    }

    TESSAREL_WINDOW_TARGET inline void loadWindow (const int16_t* at, __m256& low, __m256& high) noexcept
    {
        low = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (at))));
        high = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (at + 8))));
    }

    // `offsets`: each frame's sample index less frame 0's, which the window starts one before.
    template <typename Sample>
    TESSAREL_WINDOW_TARGET inline __m256 interpolateWindow (const Sample* from, __m256i offsets, const EightFrames& e) noexcept
    {
        __m256 low, high;
        loadWindow (from, low, high);
        const __m256i one = _mm256_set1_epi32 (1);
        const __m256i o1 = _mm256_add_epi32 (offsets, one);
        const __m256i o2 = _mm256_add_epi32 (o1, one);
        const __m256i o3 = _mm256_add_epi32 (o2, one);
        return weighTaps (_mm256_permutex2var_ps (low, offsets, high), _mm256_permutex2var_ps (low, o1, high),
                          _mm256_permutex2var_ps (low, o2, high), _mm256_permutex2var_ps (low, o3, high), e.w0, e.w1, e.w2, e.w3);
    }

    template <typename Sample, typename Levels>
    TESSAREL_WINDOW_TARGET void mixWindowed (const VoiceSource& source, double p0, double step, int count, Levels levels,
                                             float* outLeft, float* outRight) noexcept
    {
        int k = mixOpeningFrames<Sample> (source, p0, step, count, levels, outLeft, outRight);

        if (k + 8 <= count)
        {
            const Sample* a = channelA<Sample> (source);
            const Sample* b = channelB<Sample> (source);
            PositionStepper positions (p0, step, k);
            for (; k + 8 <= count; k += 8)
            {
                const EightFrames e = positions.next();
                const int first = _mm_cvtsi128_si32 (e.iLow);
                const int last = _mm_extract_epi32 (e.iHigh, 3);
                // The window reads up to sample first + 14, which the recording must hold.
                if (last - first <= windowSpan && (double) first + (windowLength - 4) <= source.end)
                {
                    const __m256i offsets = _mm256_sub_epi32 (_mm256_inserti128_si256 (_mm256_castsi128_si256 (e.iLow), e.iHigh, 1),
                                                              _mm256_set1_epi32 (first));
                    const __m256 gain = levelsAt8 (levels, k);
                    addInto (outLeft, k, interpolateWindow (a + first - 1, offsets, e), gain);
                    addInto (outRight, k, interpolateWindow (b + first - 1, offsets, e), gain);
                }
                else
                {
                    mixEight<Sample> (a, b, e, k, levels, outLeft, outRight);
                }
            }
        }

        for (; k < count; ++k)
            mixFrame<Sample> (source, p0, step, k, levels, outLeft, outRight);
    }
   #endif

    //==============================================================================
    // Both forms of recording through one loop: floats as they are, 16-bit integers with
    // their scale folded into the level.
    template <template <typename, typename> class Loop>
    struct KernelOf
    {
        static void steady (const VoiceSource& s, double p0, double step, int count, float level,
                            float* outLeft, float* outRight) noexcept
        {
            if (s.left16 != nullptr)
                Loop<int16_t, SteadyLevel>::run (s, p0, step, count, SteadyLevel { level * s.scale }, outLeft, outRight);
            else
                Loop<float, SteadyLevel>::run (s, p0, step, count, SteadyLevel { level }, outLeft, outRight);
        }

        static void envelope (const VoiceSource& s, double p0, double step, int count, const float* levels,
                              float* outLeft, float* outRight) noexcept
        {
            if (s.left16 != nullptr)
                Loop<int16_t, ScaledLevelArray>::run (s, p0, step, count, ScaledLevelArray { levels, s.scale }, outLeft, outRight);
            else
                Loop<float, LevelArray>::run (s, p0, step, count, LevelArray { levels }, outLeft, outRight);
        }
    };

    template <typename Sample, typename Levels> struct ScalarLoop { static constexpr auto run = mixScalar<Sample, Levels>; };
   #if TESSAREL_VOICE_SSE2
    template <typename Sample, typename Levels> struct Sse2Loop { static constexpr auto run = mixSse2<Sample, Levels>; };
   #endif
   #if TESSAREL_VOICE_AVX
    template <typename Sample, typename Levels> struct AvxLoop { static constexpr auto run = mixAvx<Sample, Levels>; };
   #endif
   #if TESSAREL_VOICE_WINDOW
    template <typename Sample, typename Levels> struct WindowLoop { static constexpr auto run = mixWindowed<Sample, Levels>; };

    bool processorHasAvx512vl() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0
            && __builtin_cpu_supports ("avx2") != 0;
    }
   #endif

    bool processorHasAvx() noexcept
    {
       #if TESSAREL_VOICE_AVX && (defined(__GNUC__) || defined(__clang__))
        __builtin_cpu_init();  // we may be asked from a static initialiser, before main
        return __builtin_cpu_supports ("avx") != 0;  // also checks that the system saves the AVX registers
       #else
        return juce::SystemStats::hasAVX();
       #endif
    }
}

const VoiceKernel& scalarVoiceKernel() noexcept
{
    static const VoiceKernel kernel { "scalar", KernelOf<ScalarLoop>::steady, KernelOf<ScalarLoop>::envelope };
    return kernel;
}

const VoiceKernel& sse2VoiceKernel() noexcept
{
   #if TESSAREL_VOICE_SSE2
    static const VoiceKernel kernel { "sse2", KernelOf<Sse2Loop>::steady, KernelOf<Sse2Loop>::envelope };
    return kernel;
   #else
    return scalarVoiceKernel();
   #endif
}

const VoiceKernel& avxVoiceKernel() noexcept
{
   #if TESSAREL_VOICE_AVX
    static const VoiceKernel kernel { "avx", KernelOf<AvxLoop>::steady, KernelOf<AvxLoop>::envelope };
    if (processorHasAvx())
        return kernel;
   #endif
    return sse2VoiceKernel();
}

const VoiceKernel& windowVoiceKernel() noexcept
{
   #if TESSAREL_VOICE_WINDOW
    static const VoiceKernel kernel { "avx512vl", KernelOf<WindowLoop>::steady, KernelOf<WindowLoop>::envelope };
    if (processorHasAvx512vl())
        return kernel;
   #endif
    return avxVoiceKernel();
}

const VoiceKernel& bestVoiceKernel() noexcept
{
    static const VoiceKernel& best = windowVoiceKernel();
    return best;
}

} // namespace tessarel
