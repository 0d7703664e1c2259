#include "harmony/ChordColours.h"
#include "harmony/Chords.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace
{
const std::string flat = "\xe2\x99\xad", sharp = "\xe2\x99\xaf", degree = "\xc2\xb0";
}

struct ChordNamesCase
{
    Key key;
    std::array<std::string, 8> names;
};

TEST (HarmonyChords, ChordNamesOfEveryStrip)
{
    const ChordNamesCase cases[] {
        { { 0, false }, { "C", "Dm", "Em", "F", "G", "Am", "B" + flat, "D" } },
        { { 0, true }, { "Cm", "D" + degree, "E" + flat, "Fm", "Gm", "A" + flat, "B" + flat, "G" } },
        { { 9, true }, { "Am", "B" + degree, "C", "Dm", "Em", "F", "G", "E" } },
        // Spelled from the key's own scale: F♯ major writes sharps, E♭ and A♭ minor flats,
        // C♭ and F♭ among them.
        { { 6, false }, { "F" + sharp, "G" + sharp + "m", "A" + sharp + "m", "B", "C" + sharp, "D" + sharp + "m", "E", "G" + sharp } },
        { { 3, true }, { "E" + flat + "m", "F" + degree, "G" + flat, "A" + flat + "m", "B" + flat + "m", "C" + flat, "D" + flat, "B" + flat } },
        { { 8, true }, { "A" + flat + "m", "B" + flat + degree, "C" + flat, "D" + flat + "m", "E" + flat + "m", "F" + flat, "G" + flat, "E" + flat } },
        { { 1, false }, { "D" + flat, "E" + flat + "m", "Fm", "G" + flat, "A" + flat, "B" + flat + "m", "C" + flat, "E" + flat } },
        // D♭ minor is written as C♯ minor: its sixth degree would need a double flat.
        { { 1, true }, { "C" + sharp + "m", "D" + sharp + degree, "E", "F" + sharp + "m", "G" + sharp + "m", "A", "B", "G" + sharp } },
        { { 11, false }, { "B", "C" + sharp + "m", "D" + sharp + "m", "E", "F" + sharp, "G" + sharp + "m", "A", "C" + sharp } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (stripChordNames (c.key), c.names) << "key " << c.key.tonic << (c.key.minor ? " minor" : " major");
}

TEST (HarmonyChords, SuffixAgreesWithQualityInEveryKey)
{
    for (int tonic = 0; tonic < 12; ++tonic)
        for (bool minor : { false, true })
        {
            const auto names = stripChordNames ({ tonic, minor });
            for (int s = 0; s < numStrips; ++s)
            {
                const auto& name = names[(size_t) s];
                const auto quality = stripQuality (minor, s);
                const bool endsDegree = name.size() > 2 && name.compare (name.size() - 2, 2, degree) == 0;
                const bool endsMinor = ! name.empty() && name.back() == 'm';
                EXPECT_EQ (quality == ChordQuality::diminished, endsDegree) << name;
                EXPECT_EQ (quality == ChordQuality::minor, endsMinor) << name;
            }
        }
}

TEST (HarmonyChords, SharedRootsDifferInQuality)
{
    // Major: ii and V/V share the second degree; minor: v and V share the fifth.
    EXPECT_EQ (stripChordTones ({ 0, false }, 1), (ChordTones { 2, 5, 9 }));
    EXPECT_EQ (stripChordTones ({ 0, false }, 7), (ChordTones { 2, 6, 9 }));
    EXPECT_EQ (stripChordTones ({ 0, true }, 4), (ChordTones { 7, 10, 2 }));
    EXPECT_EQ (stripChordTones ({ 0, true }, 7), (ChordTones { 7, 11, 2 }));
    // Diminished fifth on ii° of C minor.
    EXPECT_EQ (stripChordTones ({ 0, true }, 1), (ChordTones { 2, 5, 8 }));
}

TEST (HarmonyChords, NumeralsDependOnlyOnTheMode)
{
    const std::array<std::string, 8> major { "I", "ii", "iii", "IV", "V", "vi", flat + "VII", "V/V" };
    const std::array<std::string, 8> minor { "i", "ii" + degree, "III", "iv", "v", "VI", "VII", "V" };
    EXPECT_EQ (stripNumerals (false), major);
    EXPECT_EQ (stripNumerals (true), minor);
}

TEST (HarmonyChords, ToneCellsRunFromTheHighestNoteDown)
{
    EXPECT_EQ (stripToneCells ({ 0, false }, 0), (ToneCells { 79, 76, 72, 67, 64, 60 }));
    EXPECT_EQ (stripToneCells ({ 0, false }, 3), (ToneCells { 81, 77, 72, 69, 65, 60 }));
}

TEST (HarmonyChords, NoteLabelsUseSharpsAndOctaveFromC4)
{
    const std::pair<int, std::string> cases[] { { 0, "C-1" }, { 60, "C4" }, { 70, "A#4" }, { 79, "G5" }, { 127, "G9" } };
    for (const auto& [note, label] : cases)
        EXPECT_EQ (noteLabel (note), label);
}

TEST (HarmonyChords, StripKeysAreTheWhiteKeysFromC3ToC4)
{
    const int expected[] { 48, 50, 52, 53, 55, 57, 59, 60 };
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (stripForMidiNote (expected[s]), s);
    for (int note : { 47, 49, 51, 54, 56, 58, 61, 0, 127 })
        EXPECT_EQ (stripForMidiNote (note), -1) << note;
}

TEST (HarmonyChords, BassLabelIsTheChordRoot)
{
    EXPECT_EQ (chordRootName ("Dm"), "D");
    EXPECT_EQ (chordRootName ("B" + degree), "B");
    EXPECT_EQ (chordRootName ("A" + flat + "m"), "A" + flat);
    EXPECT_EQ (chordRootName ("F" + sharp), "F" + sharp);
}

// The notes view's cells name each tone as the chord spells it, with the octave of its
// letter.
TEST (HarmonyChords, ToneCellLabelsSpellTheChordsOwnTones)
{
    struct LabelCase
    {
        Key key;
        int strip;
        ChordColour colour;
        std::array<std::string, numToneCells> labels;
    };
    const LabelCase cases[] {
        // E♭ minor's V, B♭ major: B♭ D F, never A♯.
        { { 3, true }, 7, ChordColour::plain, { "B" + flat + "5", "F5", "D5", "B" + flat + "4", "F4", "D4" } },
        // E♭ minor's VI, C♭ major: C♭6 sounds as B5.
        { { 3, true }, 5, ChordColour::plain, { "C" + flat + "6", "G" + flat + "5", "E" + flat + "5", "C" + flat + "5", "G" + flat + "4", "E" + flat + "4" } },
        // Em6 in C: the sixth is C♯.
        { { 0, false }, 2, ChordColour::sixth, { "B5", "G5", "E5", "C" + sharp + "5", "G4", "E4" } },
        // V/V in C, D major: its third F♯.
        { { 0, false }, 7, ChordColour::plain, { "A5", "F" + sharp + "5", "D5", "A4", "F" + sharp + "4", "D4" } },
    };
    for (const auto& c : cases)
    {
        const auto labels = colouredToneCellLabels (c.key, c.strip, c.colour);
        EXPECT_EQ (labels, c.labels) << "key " << c.key.tonic << " strip " << c.strip;
    }
}
