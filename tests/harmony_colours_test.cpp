/*
 * Tests the coloured-chord functions against rows written out by hand: the tones, chord symbol and
 * Roman numeral for every strip and colour in C, names in other keys, agreement of the plain
 * colour with the strip functions in every key, the order of the tone cells, and the mapping from
 * colour numbers to colours. Each test builds a Key from a tonic pitch class and a minor flag and
 * compares what colouredChord, colouredChordName, colouredNumeral or colouredToneCells return. The
 * tests share no state; the only helpers are the row type and tonesOf, which turns a ColouredChord
 * into a vector so it can be compared with a row.
 */
#include "harmony/ChordColours.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessarel;

namespace
{
// One expected row: the mode, strip and colour passed in, and the tones, symbol and numeral that
// must come back.
struct ColourRow
{
    bool minor;
    // Strip index from 0 to 7, the same indices stripChordNames and stripNumerals use; strip 7 is
    // V/V in major and V in minor.
    int strip;
    ChordColour colour;
    // Order matters because whole vectors are compared: the root comes first and an added tone
    // stays last even when its pitch class is lower, as the 2 of Cadd9 in { 0, 4, 7, 2 }.
    std::vector<int> tones;  // pitch classes in chord order
    std::string name, numeral;
};

// Copying into a vector lets a three-tone triad and a four-tone coloured chord each be compared at
// their own length.
std::vector<int> tonesOf (const ColouredChord& chord) { return { chord.begin(), chord.end() }; }
} // namespace

// Every strip of C major and C minor in every colour: the table the README shows.
TEST (HarmonyColours, EveryStripInEveryColourInC)
{
    // Two modes times eight strips times six colours gives 96 rows. Sus chords take the fourth or
    // second above the root in place of the third and keep a perfect fifth, so minor ii sus4 is D
    // G A (2, 7, 9) and not the A♭ of D°. The sixth of ii° adds the tone nine semitones above D, B
    // (11), which makes D F A♭ B and the name D°7.
    const ColourRow rows[] {
        { false, 0, ChordColour::plain, { 0, 4, 7 }, "C", "I" },
        { false, 0, ChordColour::seventh, { 0, 4, 7, 11 }, "Cmaj7", "Imaj7" },
        { false, 0, ChordColour::sus4, { 0, 5, 7 }, "Csus4", "Isus4" },
        { false, 0, ChordColour::sus2, { 0, 2, 7 }, "Csus2", "Isus2" },
        { false, 0, ChordColour::add9, { 0, 4, 7, 2 }, "Cadd9", "Iadd9" },
        { false, 0, ChordColour::sixth, { 0, 4, 7, 9 }, "C6", "I6" },
        { false, 1, ChordColour::plain, { 2, 5, 9 }, "Dm", "ii" },
        { false, 1, ChordColour::seventh, { 2, 5, 9, 0 }, "Dm7", "ii7" },
        { false, 1, ChordColour::sus4, { 2, 7, 9 }, "Dsus4", "iisus4" },
        { false, 1, ChordColour::sus2, { 2, 4, 9 }, "Dsus2", "iisus2" },
        { false, 1, ChordColour::add9, { 2, 5, 9, 4 }, "Dmadd9", "iiadd9" },
        { false, 1, ChordColour::sixth, { 2, 5, 9, 11 }, "Dm6", "ii6" },
        { false, 2, ChordColour::plain, { 4, 7, 11 }, "Em", "iii" },
        { false, 2, ChordColour::seventh, { 4, 7, 11, 2 }, "Em7", "iii7" },
        { false, 2, ChordColour::sus4, { 4, 9, 11 }, "Esus4", "iiisus4" },
        { false, 2, ChordColour::sus2, { 4, 6, 11 }, "Esus2", "iiisus2" },
        { false, 2, ChordColour::add9, { 4, 7, 11, 6 }, "Emadd9", "iiiadd9" },
        { false, 2, ChordColour::sixth, { 4, 7, 11, 1 }, "Em6", "iii6" },
        { false, 3, ChordColour::plain, { 5, 9, 0 }, "F", "IV" },
        { false, 3, ChordColour::seventh, { 5, 9, 0, 4 }, "Fmaj7", "IVmaj7" },
        { false, 3, ChordColour::sus4, { 5, 10, 0 }, "Fsus4", "IVsus4" },
        { false, 3, ChordColour::sus2, { 5, 7, 0 }, "Fsus2", "IVsus2" },
        { false, 3, ChordColour::add9, { 5, 9, 0, 7 }, "Fadd9", "IVadd9" },
        { false, 3, ChordColour::sixth, { 5, 9, 0, 2 }, "F6", "IV6" },
        { false, 4, ChordColour::plain, { 7, 11, 2 }, "G", "V" },
        { false, 4, ChordColour::seventh, { 7, 11, 2, 5 }, "G7", "V7" },
        { false, 4, ChordColour::sus4, { 7, 0, 2 }, "Gsus4", "Vsus4" },
        { false, 4, ChordColour::sus2, { 7, 9, 2 }, "Gsus2", "Vsus2" },
        { false, 4, ChordColour::add9, { 7, 11, 2, 9 }, "Gadd9", "Vadd9" },
        { false, 4, ChordColour::sixth, { 7, 11, 2, 4 }, "G6", "V6" },
        { false, 5, ChordColour::plain, { 9, 0, 4 }, "Am", "vi" },
        { false, 5, ChordColour::seventh, { 9, 0, 4, 7 }, "Am7", "vi7" },
        { false, 5, ChordColour::sus4, { 9, 2, 4 }, "Asus4", "visus4" },
        { false, 5, ChordColour::sus2, { 9, 11, 4 }, "Asus2", "visus2" },
        { false, 5, ChordColour::add9, { 9, 0, 4, 11 }, "Amadd9", "viadd9" },
        { false, 5, ChordColour::sixth, { 9, 0, 4, 6 }, "Am6", "vi6" },
        { false, 6, ChordColour::plain, { 10, 2, 5 }, "B♭", "♭VII" },
        { false, 6, ChordColour::seventh, { 10, 2, 5, 9 }, "B♭maj7", "♭VIImaj7" },
        { false, 6, ChordColour::sus4, { 10, 3, 5 }, "B♭sus4", "♭VIIsus4" },
        { false, 6, ChordColour::sus2, { 10, 0, 5 }, "B♭sus2", "♭VIIsus2" },
        { false, 6, ChordColour::add9, { 10, 2, 5, 0 }, "B♭add9", "♭VIIadd9" },
        { false, 6, ChordColour::sixth, { 10, 2, 5, 7 }, "B♭6", "♭VII6" },
        { false, 7, ChordColour::plain, { 2, 6, 9 }, "D", "V/V" },
        { false, 7, ChordColour::seventh, { 2, 6, 9, 0 }, "D7", "V7/V" },
        { false, 7, ChordColour::sus4, { 2, 7, 9 }, "Dsus4", "Vsus4/V" },
        { false, 7, ChordColour::sus2, { 2, 4, 9 }, "Dsus2", "Vsus2/V" },
        { false, 7, ChordColour::add9, { 2, 6, 9, 4 }, "Dadd9", "Vadd9/V" },
        { false, 7, ChordColour::sixth, { 2, 6, 9, 11 }, "D6", "V6/V" },
        { true, 0, ChordColour::plain, { 0, 3, 7 }, "Cm", "i" },
        { true, 0, ChordColour::seventh, { 0, 3, 7, 10 }, "Cm7", "i7" },
        { true, 0, ChordColour::sus4, { 0, 5, 7 }, "Csus4", "isus4" },
        { true, 0, ChordColour::sus2, { 0, 2, 7 }, "Csus2", "isus2" },
        { true, 0, ChordColour::add9, { 0, 3, 7, 2 }, "Cmadd9", "iadd9" },
        { true, 0, ChordColour::sixth, { 0, 3, 7, 9 }, "Cm6", "i6" },
        { true, 1, ChordColour::plain, { 2, 5, 8 }, "D°", "ii°" },
        { true, 1, ChordColour::seventh, { 2, 5, 8, 0 }, "Dm7♭5", "iiø7" },
        { true, 1, ChordColour::sus4, { 2, 7, 9 }, "Dsus4", "iisus4" },
        { true, 1, ChordColour::sus2, { 2, 4, 9 }, "Dsus2", "iisus2" },
        { true, 1, ChordColour::add9, { 2, 5, 8, 4 }, "D°add9", "ii°add9" },
        { true, 1, ChordColour::sixth, { 2, 5, 8, 11 }, "D°7", "ii°7" },
        { true, 2, ChordColour::plain, { 3, 7, 10 }, "E♭", "III" },
        { true, 2, ChordColour::seventh, { 3, 7, 10, 2 }, "E♭maj7", "IIImaj7" },
        { true, 2, ChordColour::sus4, { 3, 8, 10 }, "E♭sus4", "IIIsus4" },
        { true, 2, ChordColour::sus2, { 3, 5, 10 }, "E♭sus2", "IIIsus2" },
        { true, 2, ChordColour::add9, { 3, 7, 10, 5 }, "E♭add9", "IIIadd9" },
        { true, 2, ChordColour::sixth, { 3, 7, 10, 0 }, "E♭6", "III6" },
        { true, 3, ChordColour::plain, { 5, 8, 0 }, "Fm", "iv" },
        { true, 3, ChordColour::seventh, { 5, 8, 0, 3 }, "Fm7", "iv7" },
        { true, 3, ChordColour::sus4, { 5, 10, 0 }, "Fsus4", "ivsus4" },
        { true, 3, ChordColour::sus2, { 5, 7, 0 }, "Fsus2", "ivsus2" },
        { true, 3, ChordColour::add9, { 5, 8, 0, 7 }, "Fmadd9", "ivadd9" },
        { true, 3, ChordColour::sixth, { 5, 8, 0, 2 }, "Fm6", "iv6" },
        { true, 4, ChordColour::plain, { 7, 10, 2 }, "Gm", "v" },
        { true, 4, ChordColour::seventh, { 7, 10, 2, 5 }, "Gm7", "v7" },
        { true, 4, ChordColour::sus4, { 7, 0, 2 }, "Gsus4", "vsus4" },
        { true, 4, ChordColour::sus2, { 7, 9, 2 }, "Gsus2", "vsus2" },
        { true, 4, ChordColour::add9, { 7, 10, 2, 9 }, "Gmadd9", "vadd9" },
        { true, 4, ChordColour::sixth, { 7, 10, 2, 4 }, "Gm6", "v6" },
        { true, 5, ChordColour::plain, { 8, 0, 3 }, "A♭", "VI" },
        { true, 5, ChordColour::seventh, { 8, 0, 3, 7 }, "A♭maj7", "VImaj7" },
        { true, 5, ChordColour::sus4, { 8, 1, 3 }, "A♭sus4", "VIsus4" },
        { true, 5, ChordColour::sus2, { 8, 10, 3 }, "A♭sus2", "VIsus2" },
        { true, 5, ChordColour::add9, { 8, 0, 3, 10 }, "A♭add9", "VIadd9" },
        { true, 5, ChordColour::sixth, { 8, 0, 3, 5 }, "A♭6", "VI6" },
        { true, 6, ChordColour::plain, { 10, 2, 5 }, "B♭", "VII" },
        { true, 6, ChordColour::seventh, { 10, 2, 5, 8 }, "B♭7", "VII7" },
        { true, 6, ChordColour::sus4, { 10, 3, 5 }, "B♭sus4", "VIIsus4" },
        { true, 6, ChordColour::sus2, { 10, 0, 5 }, "B♭sus2", "VIIsus2" },
        { true, 6, ChordColour::add9, { 10, 2, 5, 0 }, "B♭add9", "VIIadd9" },
        { true, 6, ChordColour::sixth, { 10, 2, 5, 7 }, "B♭6", "VII6" },
        { true, 7, ChordColour::plain, { 7, 11, 2 }, "G", "V" },
        { true, 7, ChordColour::seventh, { 7, 11, 2, 5 }, "G7", "V7" },
        { true, 7, ChordColour::sus4, { 7, 0, 2 }, "Gsus4", "Vsus4" },
        { true, 7, ChordColour::sus2, { 7, 9, 2 }, "Gsus2", "Vsus2" },
        { true, 7, ChordColour::add9, { 7, 11, 2, 9 }, "Gadd9", "Vadd9" },
        { true, 7, ChordColour::sixth, { 7, 11, 2, 4 }, "G6", "V6" },    };
    for (const auto& row : rows)
    {
        // Only tonic 0 is checked here; other tonics are covered by the tests below.
        const Key key { 0, row.minor };
        // A row has no index of its own, so failures are labelled with the mode, strip and numeric
        // colour value.
        const auto where = std::string (row.minor ? "minor" : "major") + " strip " + std::to_string (row.strip) + " colour "
                           + std::to_string ((int) row.colour);
        EXPECT_EQ (tonesOf (colouredChord (key, row.strip, row.colour)), row.tones) << where;
        EXPECT_EQ (colouredChordName (key, row.strip, row.colour), row.name) << where;
        // colouredNumeral takes only the mode, so a numeral is the same in every tonic.
        EXPECT_EQ (colouredNumeral (row.minor, row.strip, row.colour), row.numeral) << where;
    }
}

// Spot checks outside C, where spelling follows the key's scale: tonic 6 major, strip 4 with a
// seventh, gives C♯7 and not D♭7, and tonic 10 minor, strip 1 with the sixth, gives C°7 (C E♭ G♭
// A).
TEST (HarmonyColours, NamesFollowTheKey)
{
    struct Row
    {
        Key key;
        int strip;
        ChordColour colour;
        std::string name;
    };
    const Row rows[] {
        { { 6, false }, 4, ChordColour::seventh, "C♯7" },       // V7 of F♯ major, spelled from its scale
        { { 6, false }, 0, ChordColour::seventh, "F♯maj7" },
        { { 9, true }, 1, ChordColour::seventh, "Bm7♭5" },      // iiø7 of A minor
        { { 9, true }, 0, ChordColour::sixth, "Am6" },
        { { 10, true }, 1, ChordColour::sixth, "C°7" },
        { { 3, false }, 5, ChordColour::add9, "Cmadd9" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (colouredChordName (row.key, row.strip, row.colour), row.name);
}

// All 24 keys are checked: with the plain colour, each coloured function must match its strip
// function exactly.
TEST (HarmonyColours, PlainIsTheStripsOwnTriadInEveryKey)
{
    for (int tonic = 0; tonic < 12; ++tonic)
        for (bool minor : { false, true })
        {
            const Key key { tonic, minor };
            const auto names = stripChordNames (key);
            for (int s = 0; s < numStrips; ++s)
            {
                const auto t = stripChordTones (key, s);
                // The coloured plain chord must hold the same three tones as stripChordTones, in
                // the same order.
                EXPECT_EQ (tonesOf (colouredChord (key, s, ChordColour::plain)), (std::vector<int> { t[0], t[1], t[2] }));
                EXPECT_EQ (colouredChordName (key, s, ChordColour::plain), names[(size_t) s]);
                // The plain numeral must carry no suffix, so it equals the strip's numeral as
                // stripNumerals gives it.
                EXPECT_EQ (colouredNumeral (minor, s, ChordColour::plain), stripNumerals (minor)[(size_t) s]);
                // The plain cells must equal the strip's own cells, so the notes view shows the
                // same pitches whatever colour path draws it.
                EXPECT_EQ (colouredToneCells (key, s, ChordColour::plain), stripToneCells (key, s));
            }
        }
}

TEST (HarmonyColours, CellsRunFromTheHighestNoteDownInEachOctave)
{
    // Top cell first: the chord's tones in the octave from C5, highest first, then the lower
    // octave's root and third (or all three of a triad's), highest first.
    struct Case { const char* chord; int strip; ChordColour colour; ToneCells cells; };
    // Each case gives six cells: a four-tone chord fills four in the upper octave and two below, a
    // triad three and three. For Cmaj7 the upper octave is B5 83, G5 79, E5 76 and C5 72, and the
    // lower octave adds its third E4 64 and root C4 60.
    const Case cases[] {
        { "Cmaj7", 0, ChordColour::seventh, { 83, 79, 76, 72, 64, 60 } },     // B5 G5 E5 C5 E4 C4
        { "G7", 4, ChordColour::seventh, { 83, 79, 77, 74, 71, 67 } },        // B5 G5 F5 D5 B4 G4
        { "Csus4", 0, ChordColour::sus4, { 79, 77, 72, 67, 65, 60 } },        // G5 F5 C5 G4 F4 C4
        { "F", 3, ChordColour::plain, { 81, 77, 72, 69, 65, 60 } },           // A5 F5 C5 A4 F4 C4
        { "G", 4, ChordColour::plain, { 83, 79, 74, 71, 67, 62 } },           // B5 G5 D5 B4 G4 D4
    };
    // All cases are in C major; the strip and colour pick the chord, and the chord string only
    // labels failures.
    for (const auto& c : cases)
        EXPECT_EQ (colouredToneCells ({ 0, false }, c.strip, c.colour), c.cells) << c.chord;
}

TEST (HarmonyColours, UnknownColourNumbersArePlain)
{
    // Numbers outside the known colours, negative, one past the six in the table above, or far
    // beyond, must all fall back to plain.
    for (int index : { -1, 6, 99 })
        EXPECT_EQ (chordColourFromIndex (index), ChordColour::plain);
    // Every valid number must map to the colour with the same value, so the colour order matches
    // the index order used by the table and by saved host values.
    for (int index = 0; index < numChordColours; ++index)
        EXPECT_EQ ((int) chordColourFromIndex (index), index);
}
