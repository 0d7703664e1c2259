#pragma once

#include "harmony/Chords.h"

#include <array>
#include <cstdint>

namespace tessarel
{

// Where a keyboard key went when it was pressed: to the strips or to the piano. The strip
// keys are strips in chord mode and piano keys in notes mode, and the player may switch
// modes with a key down; the key's release must go where its press went, or a strip stays
// held and plays on, or a piano key never lifts. One book per channel and key.
class KeyRouter
{
public:
    enum class Route : uint8_t { piano, strip };

    // The route of one note-on or note-off (channel 0..15), remembered from its press.
    Route route (int channel, int note, bool pressed, bool notesMode) noexcept
    {
        auto& taken = books[(size_t) ((channel & 15) * 128 + (note & 127))];
        if (pressed)
        {
            taken = (! notesMode && stripForMidiNote (note) >= 0) ? Taken::strip : Taken::piano;
            return taken == Taken::strip ? Route::strip : Route::piano;
        }

        // A release whose press this instrument never saw goes where a press would go now.
        const auto was = taken == Taken::none ? (! notesMode && stripForMidiNote (note) >= 0 ? Taken::strip : Taken::piano)
                                              : taken;
        taken = Taken::none;
        return was == Taken::strip ? Route::strip : Route::piano;
    }

    bool isDown (int channel, int note) const noexcept
    {
        return books[(size_t) ((channel & 15) * 128 + (note & 127))] != Taken::none;
    }

private:
    enum class Taken : uint8_t { none, piano, strip };
    std::array<Taken, 16 * 128> books {};
};

} // namespace tessarel
