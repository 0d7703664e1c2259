#pragma once

#include "harmony/Chords.h"
#include "instrument/ColourKeys.h"

#include <array>
#include <cstdint>

namespace tessarel
{

// Where a keyboard key went when it was pressed: to the strips, the chord colours or the
// piano. The strip zone's keys are strips and colour keys in chord mode and piano keys in
// notes mode, and the player may switch modes with a key down; the key's release must go
// where its press went, or a strip stays held and plays on, a colour sticks, or a piano key
// never lifts. One book per channel and key.
class KeyRouter
{
public:
    enum class Route : uint8_t { piano, strip, colour };

    // The route of one note-on or note-off (channel 0..15), remembered from its press.
    Route route (int channel, int note, bool pressed, bool notesMode) noexcept
    {
        auto& taken = books[(size_t) ((channel & 15) * 128 + (note & 127))];
        // A release whose press this instrument never saw goes where a press would go now.
        const auto now = routeNow (note, notesMode);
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
    static Route routeNow (int note, bool notesMode) noexcept
    {
        if (notesMode)
            return Route::piano;
        if (stripForMidiNote (note) >= 0)
            return Route::strip;
        return ColourKeys::isColourKey (note) ? Route::colour : Route::piano;
    }

    enum class Taken : uint8_t { none, piano, strip, colour };  // a route plus one
    std::array<Taken, 16 * 128> books {};
};

} // namespace tessarel
