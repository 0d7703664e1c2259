#pragma once

#include "harmony/Chords.h"

#include <array>
#include <string>

namespace tessarel
{

// How a strip's chord is coloured. Plain is the strip's triad as it always was; the others
// add or replace one tone. The order is the "colour" parameter's, and the colour keys'.
enum class ChordColour
{
    plain = 0,
    seventh,
    sus4,
    sus2,
    add9,
    sixth
};

constexpr int numChordColours = 6;

// Any number outside 0..5 reads as plain: a host's stray value never invents a chord.
ChordColour chordColourFromIndex (int index) noexcept;

// A coloured chord as pitch classes in chord order: root, then the third (or the tone that
// replaces it), the fifth, and an added tone (seventh, ninth or sixth) when there is one.
struct ColouredChord
{
    std::array<int, 4> tones {};
    int size = 3;

    int operator[] (int i) const { return tones[(size_t) i]; }
    const int* begin() const { return tones.data(); }
    const int* end() const { return tones.data() + size; }
    int root() const { return tones[0]; }
};

ColouredChord colouredChord (Key key, int strip, ChordColour colour);

// Labels as the window writes them: "G7"/"V7", "Dm7♭5"/"iiø7", "Csus4"/"Isus4", "Am6"/"vi6".
std::string colouredChordName (Key key, int strip, ChordColour colour);
std::string colouredNumeral (bool minor, int strip, ChordColour colour);

// The notes view's six cells for a coloured chord, top cell first: the chord's tones from the
// top one down in the octave from C5, then the lower octave's from its root up as far as
// room allows, listed top down. A triad gives exactly the plain strip's cells.
ToneCells colouredToneCells (Key key, int strip, ChordColour colour);

} // namespace tessarel
