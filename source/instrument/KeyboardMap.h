#pragma once

#include "common/ChannelMessage.h"
#include "harmony/Chords.h"
#include "harmony/StyleTable.h"
#include "instrument/ColourKeys.h"

#include <cstdint>

namespace tessarel
{

// What a key does. In chord mode with chords from the strips, the strip zone (C3 to C4) is
// the harmony's: its white keys are the eight strips and its black keys colour the chord.
// With fingered chords every key up to the split is the chord zone, read as one chord, and
// every key above it plays the piano, strip and colour keys included. Every key in notes
// mode plays the piano.
enum class KeyRole : uint8_t
{
    piano,
    strip,
    colour,
    chordZone
};

// The settings that decide what the keys do; the block reads them from the parameters.
struct KeyboardMode
{
    bool notesMode = false;
    bool fingered = false;
    int split = 54;  // the chord zone's highest key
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
        if (mode.fingered)
            return note <= mode.split ? KeyRole::chordZone : KeyRole::piano;
        if (stripForMidiNote (note) >= 0)
            return KeyRole::strip;
        return ColourKeys::isColourKey (note) ? KeyRole::colour : KeyRole::piano;
    }

    // The band's sections answer three general-purpose controllers, on any channel, so a
    // keyboard's buttons or pads call them up without taking a key: 80 the intro, 81 a
    // fill, 82 the ending. A value of 64 or more asks for the section; the button's release
    // (below 64) does nothing. Neither reaches the piano.
    static constexpr int firstSectionController = 80;

    struct SectionButton
    {
        bool isSection = false;  // one of the three controllers
        bool asks = false;       // pressed: the section is asked for
        Section section = Section::intro;
    };

    static SectionButton sectionButtonOf (const ChannelMessage& m) noexcept
    {
        if (m.kind != MessageKind::otherController || m.data1 < firstSectionController
            || m.data1 >= firstSectionController + numSections)
            return {};
        return { true, m.data2 >= 64, (Section) (m.data1 - firstSectionController) };
    }
};

} // namespace tessarel
