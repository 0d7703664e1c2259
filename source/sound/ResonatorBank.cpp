/*
 * Rings the resonator bank declared in the header in three ways and hands out each way as a named
 * ResonatorBank. Each path keeps every slot's two past outputs in locals or registers for a pass
 * of steps and writes them back to the slot arrays only at its end, so the next call carries on
 * where this one stopped. The vector paths gather the bank's sum per step in a stack array of
 * vectors and fold each vector to one float at the end of the pass, while the scalar path adds
 * straight into the output. Which path runs depends on what was compiled in and, for AVX2, on
 * asking the processor at run time.
 */
#include "sound/ResonatorBank.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <immintrin.h>
 #define TESSAREL_BANK_SSE2 1
 // The AVX2 loop is compiled for AVX2 and FMA on its own and only run where the processor has them.
 #if defined(__GNUC__) || defined(__clang__)
  #define TESSAREL_BANK_AVX2 1
  #define TESSAREL_AVX2_TARGET __attribute__ ((target ("avx2,fma")))
 #else
  // Without the GCC or Clang target attribute there is no AVX2 loop, and avx2ResonatorBank falls
  // back to the SSE2 one.
  #define TESSAREL_BANK_AVX2 0
 #endif
#else
 // Without SSE2 only the scalar loop is built, and both vector getters hand back the scalar bank.
 #define TESSAREL_BANK_SSE2 0
 #define TESSAREL_BANK_AVX2 0
#endif

namespace tessarel
{

namespace
{
    using Run = std::array<int, 2>;

    // Steps a pass runs at most (the caller's run is split into passes); the running sums of
    // one pass live on the stack, 2 kB of them at most.
    constexpr int maxSteps = 64;

    // Only y = c1 * y1 + fed lies on the recursion's path: what comes in, and what the slot
    // held two steps ago, are ready before the last step is.
    void ringScalar (const ResonatorSlots& bank, const Run* runs, int numRuns, const float* inputs, float* out,
                     int steps) noexcept
    {
        // Zeroed first because every slot adds its output into out; with no runs the result is
        // silence.
        std::fill_n (out, steps, 0.0f);
        for (int r = 0; r < numRuns; ++r)
        {
            for (int i = runs[r][0]; i < runs[r][1]; ++i)
            {
                // The slot's two past outputs live in locals for the whole call. This loop takes
                // every step in one go because it sums straight into out and needs no stack
                // buffer.
                float p1 = bank.y1[i], p2 = bank.y2[i];
                for (int t = 0; t < steps; ++t)
                {
                    const float y = bank.c1[i] * p1 + (bank.gain[i] * inputs[t] - bank.c2[i] * p2);
                    p2 = p1;
                    p1 = y;
                    out[t] += y;
                }
                // Written back so the next call goes on from this call's last two outputs.
                bank.y1[i] = p1;
                bank.y2[i] = p2;
            }
        }
    }

   #if TESSAREL_BANK_SSE2
    // `Groups` vectors of four slots side by side, from slot `first` on: while one waits for
    // its last step, the others work.
    template <size_t Groups>
    inline void ringGroups (const ResonatorSlots& bank, int first, const float* inputs, __m128* sums, int steps) noexcept
    {
        // The coefficients and history of each four-slot group are loaded once per pass and stay
        // in registers across all its steps.
        __m128 a1[Groups], a2[Groups], gain[Groups], p1[Groups], p2[Groups];
        for (size_t n = 0; n < Groups; ++n)
        {
            const int i = first + 4 * (int) n;
            a1[n] = _mm_loadu_ps (bank.c1 + i);
            a2[n] = _mm_loadu_ps (bank.c2 + i);
            gain[n] = _mm_loadu_ps (bank.gain + i);
            p1[n] = _mm_loadu_ps (bank.y1 + i);
            p2[n] = _mm_loadu_ps (bank.y2 + i);
        }
        for (int t = 0; t < steps; ++t)
        {
            // One input sample is broadcast to every lane: all slots hear the same x[t].
            const __m128 x = _mm_set1_ps (inputs[t]);
            // The groups' outputs are added in a register first, so each step touches its running
            // sum in memory once, however many groups run.
            __m128 sum = _mm_setzero_ps();
            for (size_t n = 0; n < Groups; ++n)
            {
                const __m128 fed = _mm_sub_ps (_mm_mul_ps (gain[n], x), _mm_mul_ps (a2[n], p2[n]));
                const __m128 y = _mm_add_ps (_mm_mul_ps (a1[n], p1[n]), fed);
                p2[n] = p1[n];
                p1[n] = y;
                sum = _mm_add_ps (sum, y);
            }
            sums[t] = _mm_add_ps (sums[t], sum);
        }
        // Unaligned stores, like the loads, so neither the slot arrays nor the run starts need
        // 16-byte alignment.
        for (size_t n = 0; n < Groups; ++n)
        {
            _mm_storeu_ps (bank.y1 + first + 4 * (int) n, p1[n]);
            _mm_storeu_ps (bank.y2 + first + 4 * (int) n, p2[n]);
        }
    }

    void ringSse2 (const ResonatorSlots& bank, const Run* runs, int numRuns, const float* inputs, float* out,
                   int steps) noexcept
    {
        // The run is split into passes of at most maxSteps so that sums fits its fixed stack
        // array, and each slot's state is carried between passes through y1 and y2. For 150 steps
        // the passes are 64, 64 and 22.
        for (int from = 0; from < steps; from += maxSteps)
        {
            const int count = std::min (maxSteps, steps - from);
            __m128 sums[maxSteps];
            for (int t = 0; t < count; ++t)
                sums[t] = _mm_setzero_ps();
            for (int r = 0; r < numRuns; ++r)
            {
                int i = runs[r][0];
                // Four groups (16 slots) are handled at a time while that many remain, then single
                // groups of four. This relies on each run being a multiple of four long: a run [0,
                // 28) goes as one block of 16 and three of 4.
                for (; i + 16 <= runs[r][1]; i += 16)
                    ringGroups<4> (bank, i, inputs + from, sums, count);
                for (; i < runs[r][1]; i += 4)
                    ringGroups<1> (bank, i, inputs + from, sums, count);
            }
            // Each vector's four lanes are folded pairwise into out, overwriting it, so out needs
            // no clearing beforehand.
            for (int t = 0; t < count; ++t)
            {
                alignas (16) float lanes[4];
                _mm_store_ps (lanes, sums[t]);
                out[from + t] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
            }
        }
    }
   #endif

   #if TESSAREL_BANK_AVX2
    // The same eight slots to a vector, with fused multiply-adds.
    template <size_t Groups>
    TESSAREL_AVX2_TARGET inline void ringGroups8 (const ResonatorSlots& bank, int first, const float* inputs, __m256* sums,
                                                  int steps) noexcept
    {
        // Only the history stays in registers here; c1, c2 and gain are loaded from the slot
        // arrays again on each step.
        __m256 p1[Groups], p2[Groups];
        for (size_t n = 0; n < Groups; ++n)
        {
            p1[n] = _mm256_loadu_ps (bank.y1 + first + 8 * (int) n);
            p2[n] = _mm256_loadu_ps (bank.y2 + first + 8 * (int) n);
        }
        for (int t = 0; t < steps; ++t)
        {
            const __m256 x = _mm256_set1_ps (inputs[t]);
            __m256 sum = _mm256_setzero_ps();
            for (size_t n = 0; n < Groups; ++n)
            {
                const int i = first + 8 * (int) n;
                // fnmadd gives gain*x - c2*y2, and fmadd then adds c1*y1 to it. This is the same
                // recursion as the scalar loop, with fewer roundings.
                const __m256 fed = _mm256_fnmadd_ps (_mm256_loadu_ps (bank.c2 + i), p2[n],
                                                     _mm256_mul_ps (_mm256_loadu_ps (bank.gain + i), x));
                const __m256 y = _mm256_fmadd_ps (_mm256_loadu_ps (bank.c1 + i), p1[n], fed);
                p2[n] = p1[n];
                p1[n] = y;
                sum = _mm256_add_ps (sum, y);
            }
            sums[t] = _mm256_add_ps (sums[t], sum);
        }
        for (size_t n = 0; n < Groups; ++n)
        {
            _mm256_storeu_ps (bank.y1 + first + 8 * (int) n, p1[n]);
            _mm256_storeu_ps (bank.y2 + first + 8 * (int) n, p2[n]);
        }
    }

    // A run's last four slots, when its length is not a multiple of eight, ride in the low half.
    TESSAREL_AVX2_TARGET inline void ringFour (const ResonatorSlots& bank, int first, const float* inputs, __m256* sums,
                                               int steps) noexcept
    {
        // The mask sets the low four lanes. The masked loads read only four floats and fill the
        // upper lanes with zero, so those lanes stay zero through every step and add nothing to
        // the sums.
        const __m256i low = _mm256_setr_epi32 (-1, -1, -1, -1, 0, 0, 0, 0);
        const __m256 a1 = _mm256_maskload_ps (bank.c1 + first, low);
        const __m256 a2 = _mm256_maskload_ps (bank.c2 + first, low);
        const __m256 gain = _mm256_maskload_ps (bank.gain + first, low);
        __m256 p1 = _mm256_maskload_ps (bank.y1 + first, low);
        __m256 p2 = _mm256_maskload_ps (bank.y2 + first, low);
        for (int t = 0; t < steps; ++t)
        {
            const __m256 y = _mm256_fmadd_ps (a1, p1, _mm256_fnmadd_ps (a2, p2, _mm256_mul_ps (gain, _mm256_set1_ps (inputs[t]))));
            p2 = p1;
            p1 = y;
            sums[t] = _mm256_add_ps (sums[t], y);
        }
        // Masked stores write back just the four slots, leaving whatever follows the run
        // untouched.
        _mm256_maskstore_ps (bank.y1 + first, low, p1);
        _mm256_maskstore_ps (bank.y2 + first, low, p2);
    }

    TESSAREL_AVX2_TARGET void ringAvx2 (const ResonatorSlots& bank, const Run* runs, int numRuns, const float* inputs,
                                        float* out, int steps) noexcept
    {
        for (int from = 0; from < steps; from += maxSteps)
        {
            const int count = std::min (maxSteps, steps - from);
            __m256 sums[maxSteps];
            for (int t = 0; t < count; ++t)
                sums[t] = _mm256_setzero_ps();
            for (int r = 0; r < numRuns; ++r)
            {
                int i = runs[r][0];
                // Blocks of 32, then of 8, then at most one of four, since runs are multiples of
                // four: a run of 44 slots goes as 32, 8 and 4.
                for (; i + 32 <= runs[r][1]; i += 32)
                    ringGroups8<4> (bank, i, inputs + from, sums, count);
                for (; i + 8 <= runs[r][1]; i += 8)
                    ringGroups8<1> (bank, i, inputs + from, sums, count);
                if (i < runs[r][1])
                    ringFour (bank, i, inputs + from, sums, count);
            }
            for (int t = 0; t < count; ++t)
            {
                // The upper and lower 128-bit halves are added first, then the four lanes
                // pairwise, as on the SSE2 path.
                const __m128 half = _mm_add_ps (_mm256_castps256_ps128 (sums[t]), _mm256_extractf128_ps (sums[t], 1));
                alignas (16) float lanes[4];
                _mm_store_ps (lanes, half);
                out[from + t] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
            }
        }
        // Clears the upper halves of the AVX registers before returning to code that may use
        // legacy SSE, avoiding the processor's transition stall.
        _mm256_zeroupper();
    }

    bool processorHasAvx2AndFma() noexcept
    {
        __builtin_cpu_init();  // we may be asked from a static initialiser, before main
        // Both are required because the loops use fused multiply-adds as well as 256-bit vectors.
        return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
    }
   #endif
}

const ResonatorBank& scalarResonatorBank() noexcept
{
    // Built on first use and kept for the life of the process.
    static const ResonatorBank bank { "scalar", ringScalar };
    return bank;
}

const ResonatorBank& sse2ResonatorBank() noexcept
{
   #if TESSAREL_BANK_SSE2
    static const ResonatorBank bank { "sse2", ringSse2 };
    return bank;
   #else
    return scalarResonatorBank();
   #endif
}

const ResonatorBank& avx2ResonatorBank() noexcept
{
   #if TESSAREL_BANK_AVX2
    static const ResonatorBank bank { "avx2", ringAvx2 };
    // The processor is asked on every call; bestResonatorBank asks only once.
    if (processorHasAvx2AndFma())
        return bank;
   #endif
    return sse2ResonatorBank();
}

const ResonatorBank& bestResonatorBank() noexcept
{
    // Initialised once, thread-safely, on the first call, and the same bank is returned from then
    // on.
    static const ResonatorBank& best = avx2ResonatorBank();
    return best;
}

} // namespace tessarel
