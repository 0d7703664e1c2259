#pragma once

#include "harmony/Chords.h"
#include "instrument/ColourKeys.h"

#include <cstdint>

namespace tessarel
{

// What a key does. In chord mode the strip zone (C3 to C4) is the harmony's: its white keys
// are the eight strips and its black keys colour the chord; every other key, and every key in
// notes mode, plays the piano.
enum class KeyRole : uint8_t
{
    piano,
    strip,
    colour
};

// The settings that decide what the keys do; the block reads them from the parameters.
struct KeyboardMode
{
    bool notesMode = false;
};

// The one place that says what every key does in each mode. The key book asks it on every
// press, so a new zone (a chord zone below a split point, keys that call up sections) is a
// new role and a new rule here.
struct KeyboardMap
{
    static KeyRole roleOf (int note, const KeyboardMode& mode) noexcept
    {
        if (mode.notesMode)
            return KeyRole::piano;
        if (stripForMidiNote (note) >= 0)
            return KeyRole::strip;
        return ColourKeys::isColourKey (note) ? KeyRole::colour : KeyRole::piano;
    }
};

} // namespace tessarel
