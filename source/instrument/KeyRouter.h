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

    struct Routing
    {
        Route to;
        // A key pressed again before its release (two clips or controllers on one channel, a
        // lost note-off) first lets go of where its earlier press went, unless both went to
        // the piano, which takes a repeated key as a repeated key.
        bool releaseFirst = false;
        Route releaseFrom = Route::piano;
    };

    // The route of one note-on or note-off (channel 0..15), remembered from its press.
    Routing route (int channel, int note, bool pressed, const KeyboardMode& mode) noexcept
    {
        auto& taken = books[(size_t) ((channel & 15) * 128 + (note & 127))];
        // A release whose press this instrument never saw goes where a press would go now.
        const auto now = KeyboardMap::roleOf (note, mode);
        const auto was = taken == Taken::none ? now : (Route) ((uint8_t) taken - 1);
        if (pressed)
        {
            const bool again = taken != Taken::none && ! (was == Route::piano && now == Route::piano);
            taken = (Taken) ((uint8_t) now + 1);
            return { now, again, was };
        }
        taken = Taken::none;
        return { was };
    }

private:
    enum class Taken : uint8_t { none, piano, strip, colour, chordZone };  // a route plus one
    std::array<Taken, 16 * 128> books {};
};

} // namespace tessarel
