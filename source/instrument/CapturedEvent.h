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
// marker names what starts there (a chord, a section) with a short text, for a sequencer's
// marker lane.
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

    // Copies `utf8` into text, cut short on a character boundary where it does not fit.
    void setText (const char* utf8) noexcept
    {
        text.fill (0);
        size_t length = 0;
        while (utf8 != nullptr && utf8[length] != 0 && length < text.size() - 1)
            ++length;
        // A continuation byte (10xxxxxx) where the cut falls belongs to a character that
        // does not fit whole: back up to that character's first byte.
        if (utf8 != nullptr && utf8[length] != 0)
            while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xc0) == 0x80)
                --length;
        for (size_t i = 0; i < length; ++i)
            text[i] = utf8[i];
    }

    bool hasHostPosition() const { return std::isfinite (hostPpq); }
};

} // namespace tessarel
