#include "instrument/ColourKeys.h"

#include <algorithm>

namespace tessarel
{

ChordColour ColourKeys::colourOf (int note) noexcept
{
    switch (note)
    {
        case 49:
            return ChordColour::seventh;
        case 51:
            return ChordColour::sus4;
        case 54:
            return ChordColour::sus2;
        case 56:
            return ChordColour::add9;
        case 58:
            return ChordColour::sixth;
        default:
            return ChordColour::plain;
    }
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
