#pragma once

#include "harmony/Chords.h"
#include "harmony/ShortText.h"
#include "harmony/Spelling.h"
#include "harmony/ToneList.h"

#include <array>
#include <initializer_list>
#include <iterator>
#include <string>

namespace tessarel
{

// What a colour does to a strip's triad. The third and the fifth stay, or give way to the
// tone that many semitones above the root; the added tones follow in order, each so many
// semitones above the root, or the strip's own seventh (major or minor as the scale has it).
struct ColourTones
{
    static constexpr int keep = -1;
    static constexpr int ownSeventh = -2;
    static constexpr int maxAdded = maxChordTones - 3;

    int third = keep;
    int fifth = keep;
    std::array<int, (size_t) maxAdded> added {};
    int addedCount = 0;
};

namespace interval
{
    constexpr int majorSecond = 2, perfectFourth = 5, perfectFifth = 7, majorSixth = 9, majorNinth = 14;
    constexpr int ownSeventh = ColourTones::ownSeventh;
} // namespace interval

constexpr ColourTones triadWith (std::initializer_list<int> addedTones)
{
    ColourTones tones;
    for (int tone : addedTones)
        if (tones.addedCount < ColourTones::maxAdded)
            tones.added[(size_t) tones.addedCount++] = tone;
    return tones;
}

// A suspension has no third to say major or minor, so it always takes the perfect fifth:
// over ii°, a fourth or second against the diminished fifth would make a cluster (G–A♭ in
// C minor) instead of a suspension waiting to resolve.
constexpr ColourTones suspended (int replacingThird)
{
    ColourTones tones;
    tones.third = replacingThird;
    tones.fifth = interval::perfectFifth;
    return tones;
}

// Text written after a chord's root or numeral, one spelling per strip seventh (major,
// dominant, minor, half-diminished), so each triad under a colour is spelled as it sounds.
using Spellings = std::array<const char*, (size_t) numSeventhKinds>;

constexpr Spellings same (const char* text) { return { text, text, text, text }; }

constexpr int noColourKey = -1;

// One chord colour. Its place in the table is its "colour" parameter value.
struct ChordColourRow
{
    const char* label;       // the host's value text and the window's pill
    ColourTones tones;
    Spellings name;          // after the root's name: G + "7"
    Spellings numeral;       // after the numeral, on the first of V/V: V + "7" + /V
    bool numeralKeepsDegree; // ii° keeps its ° (ii°add9), or drops it (iiø7, iisus4)
    int key;                 // the black key of the strip zone that plays it, or noColourKey
};

// Every chord colour, in the order of the "colour" parameter. The ninth is the major ninth
// throughout: it is the scale's own everywhere but iii in major and ii°, v and V in minor,
// where the scale's minor ninth would rub a semitone against the root an octave down. The
// major sixth on ii° makes the diminished seventh chord, named as such.
// UTF-8 escapes: "\xe2\x99\xad" ♭, "\xc2\xb0" °, "\xc3\xb8" ø.
inline constexpr ChordColourRow chordColourTable[] {
    //  label   tones                                        name after the root: maj, dom, min, ø                         numeral suffix: maj, dom, min, ø            keeps °  key
    { "Plain", triadWith ({}),                               { "", "", "m", "\xc2\xb0" },                                     same (""),                                  true,  noColourKey },
    { "7",     triadWith ({ interval::ownSeventh }),         { "maj7", "7", "m7", "m7\xe2\x99\xad" "5" },                     { "maj7", "7", "7", "\xc3\xb8" "7" },       false, 49 },
    { "sus4",  suspended (interval::perfectFourth),          same ("sus4"),                                                   same ("sus4"),                              false, 51 },
    { "sus2",  suspended (interval::majorSecond),            same ("sus2"),                                                   same ("sus2"),                              false, 54 },
    { "add9",  triadWith ({ interval::majorNinth }),         { "add9", "add9", "madd9", "\xc2\xb0" "add9" },                  same ("add9"),                              true,  56 },
    { "6",     triadWith ({ interval::majorSixth }),         { "6", "6", "m6", "\xc2\xb0" "7" },                              { "6", "6", "6", "7" },                     true,  58 },
};

constexpr int numChordColours = (int) std::size (chordColourTable);

// A colour is its row's index. The named ones are those code and tests speak of; a colour
// added to the table works through its index alone.
enum class ChordColour : int
{
    plain = 0,
    seventh,
    sus4,
    sus2,
    add9,
    sixth
};

namespace colour_table_detail
{
    constexpr bool sameText (const char* a, const char* b)
    {
        while (*a != '\0' && *a == *b)
            ++a, ++b;
        return *a == *b;
    }
    constexpr bool isRow (ChordColour colour, const char* label)
    {
        return (int) colour < numChordColours && sameText (chordColourTable[(size_t) colour].label, label);
    }
} // namespace colour_table_detail

static_assert (colour_table_detail::isRow (ChordColour::plain, "Plain") && colour_table_detail::isRow (ChordColour::seventh, "7")
                   && colour_table_detail::isRow (ChordColour::sus4, "sus4") && colour_table_detail::isRow (ChordColour::sus2, "sus2")
                   && colour_table_detail::isRow (ChordColour::add9, "add9") && colour_table_detail::isRow (ChordColour::sixth, "6"),
               "the named colours must name their rows");

// Any number outside the table reads as plain: a host's stray value never invents a chord.
ChordColour chordColourFromIndex (int index) noexcept;

// The row of a colour; plain for anything outside the table.
const ChordColourRow& chordColourRow (ChordColour colour) noexcept;

// A coloured chord as pitch classes in chord order: root, then the third (or the tone that
// replaces it), the fifth, and the added tones (seventh, ninth or sixth).
using ColouredChord = ChordToneList;

ColouredChord colouredChord (Key key, int strip, ChordColour colour);

// Labels as the window writes them: "G7"/"V7", "Dm7♭5"/"iiø7", "Csus4"/"Isus4", "Am6"/"vi6".
// Roots are spelled from the key's scale; the text version puts the name together without
// allocating, for the take's markers.
std::string colouredChordName (Key key, int strip, ChordColour colour);
void appendColouredChordName (ChordText& text, Key key, int strip, ChordColour colour) noexcept;
std::string colouredNumeral (bool minor, int strip, ChordColour colour);

// The notes view's cells for a coloured chord (toneCells); a triad gives exactly the plain
// strip's cells.
ToneCells colouredToneCells (Key key, int strip, ChordColour colour);
// Their labels, each tone spelled from the chord's root as the key writes it: "B♭5" on a B♭
// chord, "D♯4" on E major in C.
std::array<std::string, numToneCells> colouredToneCellLabels (Key key, int strip, ChordColour colour);
// One tone of a strip's chord (any colour) spelled on its letter above the spelled root.
SpelledNote spellStripTone (Key key, int strip, int pitchClass) noexcept;

} // namespace tessarel
