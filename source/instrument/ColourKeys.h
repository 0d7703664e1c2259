#pragma once

#include "harmony/ChordColours.h"

#include <array>

namespace tessarel
{

// How many colours have a key of their own.
constexpr int numColourKeys = []
{
    int keys = 0;
    for (const auto& row : chordColourTable)
        keys += row.key != noColourKey ? 1 : 0;
    return keys;
}();

// The black keys of the strip zone as colour keys (chord mode), each standing for the colour
// whose row in chordColourTable names it. Remembers which are down and in what order, so
// the last one pressed colours the chord, an earlier one still down takes over when it is
// let go, and the latched colour returns when none is down. Which presses are colour keys
// at all (chord mode only) the key book decides, so a release always goes where its press
// went.
class ColourKeys
{
public:
    // The colour a key stands for, or plain when it is not a colour key.
    static ChordColour colourOf (int note) noexcept;
    static bool isColourKey (int note) noexcept { return colourOf (note) != ChordColour::plain; }

    void press (int note) noexcept;
    // Lets go of a key taken as a colour key; false (and nothing changes) for any other.
    bool release (int note) noexcept;

    // The colour strip presses play now: the colour key pressed last among those down, else
    // the latched one.
    ChordColour effective (ChordColour latched) const noexcept;

private:
    std::array<int, (size_t) numColourKeys> down {}; // notes of the keys down, oldest first
    int count = 0;
};

} // namespace tessarel
