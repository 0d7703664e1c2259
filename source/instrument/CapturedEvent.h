#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tessarel
{

// One message the engine played, with when it happened: seconds since the instrument
// started, and where a playing host's song was at that moment. A gap says that events were
// lost here because nobody emptied the queue in time; the controllers in force follow it. A
// marker names what starts there (a chord), for a sequencer's marker lane.
struct CapturedEvent
{
    enum class Kind : uint8_t { message, gap, marker };

    double seconds = 0.0;
    double hostPpq = std::numeric_limits<double>::quiet_NaN();      // quarter notes; NaN without a playing host
    double hostBarStart = std::numeric_limits<double>::quiet_NaN(); // quarter note where that bar began
    double hostBpm = 120.0;
    int8_t timeSigNumerator = 4, timeSigDenominator = 4;
    Kind kind = Kind::message;
    uint8_t size = 0;
    std::array<uint8_t, 3> bytes {};
    std::array<char, 24> text {};  // a marker's text: UTF-8, zero-terminated

    bool hasHostPosition() const { return std::isfinite (hostPpq); }
};

} // namespace tessarel
