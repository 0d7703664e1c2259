#include "instrument/ColourKeys.h"

#include <algorithm>

namespace tessarel
{

ChordColour ColourKeys::colourOf (int note) noexcept
{
    if (note == noColourKey)
        return ChordColour::plain;
    for (int colour = 0; colour < numChordColours; ++colour)
        if (chordColourTable[colour].key == note)
            return static_cast<ChordColour> (colour);
    return ChordColour::plain;
}

void ColourKeys::press (int note) noexcept
{
    // A key struck again without a release (another channel, a lost note-off) moves to the
    // front rather than counting twice.
    release (note);
    if (isColourKey (note) && count < (int) down.size())
        down[(size_t) count++] = note;
}

bool ColourKeys::release (int note) noexcept
{
    const auto end = down.begin() + count;
    const auto it = std::find (down.begin(), end, note);
    if (it == end)
        return false;
    std::rotate (it, it + 1, end);
    --count;
    return true;
}

ChordColour ColourKeys::effective (ChordColour latched) const noexcept
{
    return count > 0 ? colourOf (down[(size_t) count - 1]) : latched;
}

} // namespace tessarel
