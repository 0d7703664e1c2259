/*
 * Finds the frequencies of each key's first partials from the piano recordings. `measure` takes a
 * Hann-windowed, power-of-two stretch of a recording past its attack, transforms it, and looks in
 * the log spectrum near where each partial is predicted, refining the strongest bin with a
 * parabola. The constructor measures each distinct recording once and transposes the result to
 * every key that plays from it; keys with no recording get whole multiples of equal temperament.
 * `of` hands out one tuning per set under a lock, kept only as long as some holder keeps it alive.
 */
#include "sound/StringTuning.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <mutex>
#include <vector>

namespace tessarel
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // In-place radix-2 transform; the length is a power of two.
    void transform (std::vector<std::complex<double>>& x)
    {
        const size_t n = x.size();
        // Bit-reversal reordering, so the butterflies below can work in place: for n = 8, i = 1
        // gives j = 4 and x[1] swaps with x[4].
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (x[i], x[j]);
        }
        // Each pass doubles the butterfly span, with the twiddle factor w stepping by
        // e^(-2πi/len).
        for (size_t len = 2; len <= n; len <<= 1)
        {
            const double angle = -2.0 * pi / (double) len;
            const std::complex<double> turn (std::cos (angle), std::sin (angle));
            for (size_t start = 0; start < n; start += len)
            {
                std::complex<double> w (1.0, 0.0);
                for (size_t k = 0; k < len / 2; ++k)
                {
                    const auto a = x[start + k];
                    const auto b = x[start + k + len / 2] * w;
                    x[start + k] = a + b;
                    x[start + k + len / 2] = a - b;
                    w *= turn;
                }
            }
        }
    }

    // The recording's rootNote is the key it sounds at; its partials are looked for within
    // this much of where they should be: a quarter tone for the first, then closer, since
    // each next one is foretold by those below it.
    constexpr double firstSearch = 0.03;
    constexpr double laterSearch = 0.012;
}

float StringTuning::equalTempered (int key) noexcept
{
    // Key 69 gives 440 Hz and key 81 gives 880 Hz.
    return (float) (440.0 * std::pow (2.0, (key - 69) / 12.0));
}

StringTuning::Partials StringTuning::measure (const orevan::NoteSample& recording, int count)
{
    count = std::clamp (count, 0, maxPartials);
    const double rate = recording.sampleRate;
    const double nominal = equalTempered (recording.rootNote);

    Partials found;
    found.count = count;
    const auto ideal = [&]
    {
        for (int i = 0; i < count; ++i)
            found.hz[(size_t) i] = (float) (nominal * (i + 1));
        return found;
    };

    // Past the hammer's first blow, where the string rings steadily; up to 0.68 s at 48 kHz.
    const auto& audio = recording.audio;
    const int frames = audio.getNumSamples();
    // Reading starts 50 ms past the attack point, and n is the largest power of two within both
    // what remains and 0.7 s: at 48 kHz, 33600 frames give n = 32768.
    const int from = (int) recording.startOffset + (int) (0.05 * rate);
    size_t n = 1;
    while ((int) n * 2 <= std::min (frames - from, (int) (0.7 * rate)))
        n *= 2;
    // Fewer than 2048 frames, no partials asked for, or a bad rate fall back to whole multiples.
    if (n < 2048 || count == 0 || ! (rate > 0.0))
        return ideal();

    std::vector<std::complex<double>> x (n);
    const int channels = audio.getNumChannels();
    for (size_t i = 0; i < n; ++i)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += audio.getSample (c, from + (int) i);
        const double hann = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n);
        x[i] = sum * hann;
    }
    transform (x);

    const double binHz = rate / (double) n;
    const size_t bins = n / 2;
    std::vector<double> level (bins);
    for (size_t i = 0; i < bins; ++i)
        level[i] = std::log (std::abs (x[i]) + 1.0e-20);

    for (int k = 0; k < count; ++k)
    {
        // The first partial is predicted at the nominal pitch, the second at twice the first, and
        // later ones one last spacing further on: 100 and 201 Hz predict 302 Hz.
        double predicted = nominal;
        if (k == 1)
            predicted = 2.0 * found.hz[0];
        else if (k >= 2)
            predicted = found.hz[(size_t) k - 1] + (found.hz[(size_t) k - 1] - found.hz[(size_t) k - 2]);

        const double search = k == 0 ? firstSearch : laterSearch;
        // The window stays within bins 1 to bins-2, so best-1 and best+1 are always valid.
        // Example: 440 Hz, ±3 %, 1.465 Hz bins gives bins 291 to 310.
        const auto lo = (size_t) std::max (1.0, std::floor (predicted * (1.0 - search) / binHz));
        const auto hi = (size_t) std::min ((double) bins - 2.0, std::ceil (predicted * (1.0 + search) / binHz));
        double hz = predicted;
        // With fewer than three bins, the prediction stands.
        if (lo + 2 <= hi)
        {
            size_t best = lo;
            for (size_t i = lo; i <= hi; ++i)
                if (level[i] > level[best])
                    best = i;
            // A maximum at the window's edge is the slope of a neighbour, not a partial.
            if (best > lo && best < hi)
            {
                const double a = level[best - 1], b = level[best], c = level[best + 1];
                const double denominator = a - 2.0 * b + c;
                // The vertex of a parabola through three bins. A denominator that is not negative
                // means no peak, and the offset is then 0. The offset is held to half a bin.
                const double offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
                hz = ((double) best + std::clamp (offset, -0.5, 0.5)) * binHz;
            }
        }
        // A partial that is not found keeps its predicted place, so the next prediction builds on
        // it.
        found.hz[(size_t) k] = (float) hz;
    }
    return found;
}

StringTuning::StringTuning (const orevan::SampleSet* set)
{
    // Keys sharing a recording reuse a single measurement.
    std::map<const orevan::NoteSample*, Partials> measured;
    for (int key = lowestKey; key <= highestKey; ++key)
    {
        auto& string = strings[(size_t) (key - lowestKey)];
        const auto* recording = set != nullptr ? set->nearest (key) : nullptr;
        if (recording == nullptr)
        {
            string.count = maxPartials;
            for (int k = 0; k < maxPartials; ++k)
                string.hz[(size_t) k] = equalTempered (key) * (float) (k + 1);
            continue;
        }
        auto it = measured.find (recording);
        if (it == measured.end())
            it = measured.emplace (recording, measure (*recording, maxPartials)).first;

        // A key played from a neighbouring recording is that recording moved by the interval.
        const double shift = std::pow (2.0, (key - recording->rootNote) / 12.0);
        string.count = it->second.count;
        for (int k = 0; k < string.count; ++k)
            string.hz[(size_t) k] = (float) (it->second.hz[(size_t) k] * shift);
    }
}

std::shared_ptr<const StringTuning> StringTuning::of (const orevan::SampleSet* set)
{
    static std::mutex lock;
    // A weak_ptr lets a tuning go once no holder keeps it; the next request for that set measures
    // again. A null set also gets its own entry.
    static std::map<const orevan::SampleSet*, std::weak_ptr<const StringTuning>> measured;
    const std::lock_guard<std::mutex> guard (lock);
    auto& entry = measured[set];
    auto tuning = entry.lock();
    if (tuning == nullptr)
    {
        tuning = std::make_shared<const StringTuning> (set);
        entry = tuning;
    }
    return tuning;
}

} // namespace tessarel
