#pragma once

#include <array>
#include <optional>

namespace tessarel
{

// Tap tempo: the tempo of the last few taps, from the mean gap between them. A pause of two
// seconds starts a new count, so a stray tap long after the last one never drags the tempo
// down to a crawl.
class TapTempo
{
public:
    static constexpr double longestGapMs = 2000.0;
    static constexpr int tapsKept = 5;

    // A tap at this time (milliseconds, any steady clock). Returns the tempo once there are two
    // taps in a row, held within [slowest, fastest].
    std::optional<double> tap (double timeMs, double slowest, double fastest);

    int count() const noexcept { return taps; }

private:
    std::array<double, tapsKept> times {};
    int taps = 0;
};

} // namespace tessarel
