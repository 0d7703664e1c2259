#pragma once

// A bank of two-pole resonators that all hear one input and are heard as one sum: the free
// strings of the piano. Each slot rings as
//
//     y[t] = c1 * y[t-1] - c2 * y[t-2] + gain * x[t]
//
// and the bank's output at step t is the sum of y[t] over the slots it runs. It runs over a
// whole pass of steps at once, slot group by slot group, so every resonator's state stays in
// registers for the pass and only the running sums go through memory.
//
// The slots it runs are given as runs [first, end) of slot indices, each a multiple of four
// long. Scalar, SSE2 and AVX2 paths; the vector ones sum
// in a different order (and the AVX2 one fuses its multiply-adds), so they agree with the
// scalar one to rounding, not to the bit.

#include <array>

namespace tessarel
{

struct ResonatorSlots
{
    const float* c1;
    const float* c2;
    const float* gain;
    float* y1;  // y[t-1], carried from pass to pass
    float* y2;  // y[t-2]
};

struct ResonatorBank
{
    const char* name;

    // Runs the slots of `runs` over inputs[0 .. steps) and writes the bank's sum to out[0 .. steps).
    void (*ring) (const ResonatorSlots& slots, const std::array<int, 2>* runs, int numRuns, const float* inputs,
                  float* out, int steps) noexcept;
};

const ResonatorBank& scalarResonatorBank() noexcept;
const ResonatorBank& sse2ResonatorBank() noexcept;  // the scalar one where SSE2 is missing
const ResonatorBank& avx2ResonatorBank() noexcept;  // the SSE2 one where AVX2 or FMA is missing
const ResonatorBank& bestResonatorBank() noexcept;  // decided once, on first call

} // namespace tessarel
