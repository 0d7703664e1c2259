#pragma once

#include "instrument/KeyboardMap.h"

#include <array>
#include <cstdint>

namespace tessarel
{

// The key book: where a keyboard key went when it was pressed. The player may switch modes
// with a key down; the key's release must go where its press went, or a strip stays held and
// plays on, a colour sticks, or a piano key never lifts. One book per channel and key.
class KeyRouter
{
public:
    using Route = KeyRole;

    // The route of one note-on or note-off (channel 0..15), remembered from its press.
    Route route (int channel, int note, bool pressed, const KeyboardMode& mode) noexcept
    {
        auto& taken = books[(size_t) ((channel & 15) * 128 + (note & 127))];
        // A release whose press this instrument never saw goes where a press would go now.
        const auto now = KeyboardMap::roleOf (note, mode);
        if (pressed)
        {
            taken = (Taken) ((uint8_t) now + 1);
            return now;
        }
        const auto was = taken == Taken::none ? now : (Route) ((uint8_t) taken - 1);
        taken = Taken::none;
        return was;
    }

private:
    enum class Taken : uint8_t { none, piano, strip, colour };  // a route plus one
    std::array<Taken, 16 * 128> books {};
};

} // namespace tessarel
