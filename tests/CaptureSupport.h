#pragma once

#include "instrument/Capture.h"

namespace tessarel::testing
{

// One three-byte message the engine played, at a time in seconds since the instrument started.
inline CapturedEvent capturedAt (double seconds, std::array<uint8_t, 3> bytes)
{
    CapturedEvent e;
    e.seconds = seconds;
    e.size = 3;
    e.bytes = bytes;
    return e;
}

} // namespace tessarel::testing
