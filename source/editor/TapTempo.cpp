#include "editor/TapTempo.h"

#include <algorithm>

namespace tessarel
{

std::optional<double> TapTempo::tap (double timeMs, double slowest, double fastest)
{
    if (taps > 0)
    {
        const double gap = timeMs - times[(size_t) std::min (taps, tapsKept) - 1];
        if (gap <= 0.0 || gap > longestGapMs)
            taps = 0;
    }

    // The newest tap goes last; the oldest falls out when the row is full.
    if (taps >= tapsKept)
        std::rotate (times.begin(), times.begin() + 1, times.end());
    times[(size_t) std::min (taps, tapsKept - 1)] = timeMs;
    ++taps;

    const int kept = std::min (taps, tapsKept);
    if (kept < 2)
        return std::nullopt;
    const double meanGap = (times[(size_t) kept - 1] - times[0]) / (kept - 1);
    return std::clamp (60000.0 / meanGap, slowest, fastest);
}

} // namespace tessarel
