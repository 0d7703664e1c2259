#include "harmony/ChordRecogniser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

using namespace tessarel;

namespace
{
const std::string flat = "\xe2\x99\xad", sharp = "\xe2\x99\xaf", degree = "\xc2\xb0", halfDim = "\xc3\xb8";

// "E2", "Ab2", "F#3" → MIDI notes, with C4 = 60.
int midiOf (const std::string& name)
{
    static const int naturals[] { 9, 11, 0, 2, 4, 5, 7 };  // A B C D E F G
    int pc = naturals[name[0] - 'A'];
    size_t i = 1;
    for (; i < name.size() && (name[i] == 'b' || name[i] == '#'); ++i)
        pc += name[i] == 'b' ? -1 : 1;
    const int octave = std::stoi (name.substr (i));
    return 12 * (octave + 1) + pc;
}

KeySet keysOf (const std::string& names)
{
    KeySet keys;
    std::istringstream in (names);
    for (std::string n; in >> n;)
        keys.add (midiOf (n));
    return keys;
}

constexpr Key cMajor { 0, false }, aMinor { 9, true }, cMinor { 0, true }, eFlatMinor { 3, true }, fSharpMajor { 6, false };

struct Case
{
    const char* keys;
    Key key;
    std::string name, numeral;
};
} // namespace

// Every shape, inversions, slash chords, omitted fifths, two keys and one, ambiguous sets,
// and numerals for diatonic, borrowed, chromatic and secondary chords.
TEST (ChordRecogniser, ReadsTheHandAsAMusicianNamesIt)
{
    const Case cases[] {
        // One key: its major triad; octaves are one key.
        { "C3", cMajor, "C", "I" },
        { "C3 C4 C2", cMajor, "C", "I" },
        { "A2", cMajor, "A", "V/ii" },
        // Two keys: the triad the interval implies.
        { "C3 E3", cMajor, "C", "I" },
        { "C3 Eb3", cMajor, "Cm", "i" },
        { "A2 C3", cMajor, "Am", "vi" },
        { "C3 G3", cMajor, "C", "I" },
        { "C3 G3 C4", cMajor, "C", "I" },
        { "C3 F3", cMajor, "F/C", "IV" },
        { "E2 C3", cMajor, "C/E", "I" },
        { "C3 A3", cMajor, "Am/C", "vi" },
        { "C3 D3", cMajor, "Csus2", "Isus2" },
        { "B2 F3", cMajor, "B" + degree, "vii" + degree },
        { "G2 F3", cMajor, "G7", "V7" },
        { "C3 B3", cMajor, "Cmaj7", "Imaj7" },
        { "C3 Db3", cMajor, "C", "I" },
        // Triads and their inversions.
        { "C3 E3 G3", cMajor, "C", "I" },
        { "E2 G2 C3", cMajor, "C/E", "I" },
        { "G2 C3 E3", cMajor, "C/G", "I" },
        { "D3 F3 A3", cMajor, "Dm", "ii" },
        { "F3 A3 C4", cMajor, "F", "IV" },
        { "B2 D3 F3", cMajor, "B" + degree, "vii" + degree },
        { "D3 F3 B3", cMajor, "B" + degree + "/D", "vii" + degree },
        { "C3 E3 G#3", cMajor, "C+", "I+" },
        { "E3 G#3 C4", cMajor, "E+", "III+" },
        { "C3 F3 G3", cMajor, "Csus4", "Isus4" },
        { "C3 D3 G3", cMajor, "Csus2", "Isus2" },
        { "B2 D3 G3", cMajor, "G/B", "V" },
        { "D3 G3 B3", cMajor, "G/D", "V" },
        { "C3 A3 E4", cMajor, "Am/C", "vi" },
        // Sevenths, with and without their fifths.
        { "G2 B2 D3 F3", cMajor, "G7", "V7" },
        { "G2 B2 F3", cMajor, "G7", "V7" },
        { "F2 G2 B2 D3", cMajor, "G7/F", "V7" },
        { "C3 E3 G3 B3", cMajor, "Cmaj7", "Imaj7" },
        { "C3 E3 B3", cMajor, "Cmaj7", "Imaj7" },
        { "F2 A2 E3", cMajor, "Fmaj7", "IVmaj7" },
        { "A2 C3 E3 G3", cMajor, "Am7", "vi7" },
        { "A2 C3 G3", cMajor, "Am7", "vi7" },
        { "C3 Eb3 G3 B3", cMajor, "Cm(maj7)", "imaj7" },
        { "B2 D3 F3 A3", cMajor, "Bm7" + flat + "5", "vii" + halfDim + "7" },
        { "B2 D3 F3 Ab3", cMajor, "B" + degree + "7", "vii" + degree + "7" },
        { "D3 F3 Ab3 B3", cMajor, "D" + degree + "7", "ii" + degree + "7" },
        { "G2 C3 D3 F3", cMajor, "G7sus4", "V7sus4" },
        { "E2 G2 Bb2 C3", cMajor, "C7/E", "V7/IV" },
        // Sixths, and the sets that read two ways: the bass decides.
        { "C3 E3 G3 A3", cMajor, "C6", "I6" },
        { "C3 Eb3 G3 A3", cMajor, "Cm6", "i6" },
        { "F2 A2 C3 D3", cMajor, "F6", "IV6" },
        { "D2 F2 A2 C3", cMajor, "Dm7", "ii7" },
        { "E2 G2 A2 C3", cMajor, "Am7/E", "vi7" },
        // Added tones and extensions.
        { "C3 D3 E3 G3", cMajor, "Cadd9", "Iadd9" },
        { "C3 D3 Eb3 G3", cMajor, "Cmadd9", "iadd9" },
        { "G2 B2 D3 F3 A3", cMajor, "G9", "V9" },
        { "G2 B2 F3 A3", cMajor, "G9", "V9" },
        { "C3 E3 G3 B3 D4", cMajor, "Cmaj9", "Imaj9" },
        { "D3 F3 A3 C4 E4", cMajor, "Dm9", "ii9" },
        { "C3 E3 G3 A3 D4", cMajor, "C6/9", "I6/9" },
        { "G2 B2 D3 F3 Ab3", cMajor, "G7" + flat + "9", "V7" + flat + "9" },
        { "G2 B2 D3 F3 A#3", cMajor, "G7" + sharp + "9", "V7" + sharp + "9" },
        { "G2 D3 F3 A3 C4", cMajor, "G11", "V11" },
        { "G2 B2 F3 E4", cMajor, "G13", "V13" },
        { "G2 B2 F3 A3 E4", cMajor, "G13", "V13" },
        // A bass under the chord.
        { "D2 C3 E3 G3", cMajor, "C/D", "I" },
        { "D2 C3 E3", cMajor, "C/D", "I" },
        { "F2 G3 B3 D4", cMajor, "G7/F", "V7" },
        // Borrowed, chromatic and secondary chords.
        { "Ab2 C3 Eb3", cMajor, "A" + flat, flat + "VI" },
        { "F2 Ab2 C3", cMajor, "Fm", "iv" },
        { "Db3 F3 Ab3", cMajor, "D" + flat, flat + "II" },
        { "F#2 A2 C3", cMajor, "F" + sharp + degree, sharp + "iv" + degree },
        { "Bb2 D3 F3", cMajor, "B" + flat, flat + "VII" },
        { "Eb3 G3 Bb3", cMajor, "E" + flat, flat + "III" },
        { "G2 Bb2 D3", cMajor, "Gm", "v" },
        { "E2 G#2 B2", cMajor, "E", "V/vi" },
        { "D3 F#3 A3", cMajor, "D", "V/V" },
        { "A2 C#3 E3 G3", cMajor, "A7", "V7/ii" },
        { "B2 D#3 F#3", cMajor, "B", "V/iii" },
        // Minor keys.
        { "A2 C3 E3", aMinor, "Am", "i" },
        { "E2 G#2 B2", aMinor, "E", "V" },
        { "G#2 B2 D3", aMinor, "G" + sharp + degree, "vii" + degree },
        { "F2 A2 C3", aMinor, "F", "VI" },
        { "D2 F#2 A2", aMinor, "D", "IV" },
        { "B2 D#3 F#3", aMinor, "B", "V/V" },
        { "Eb3 G3 Bb3", cMinor, "E" + flat, "III" },
        { "Ab2 C3 Eb3", cMinor, "A" + flat, "VI" },
        { "Db3 F3 Ab3", cMinor, "D" + flat, flat + "II" },
        { "C3 E3 G3", cMinor, "C", "I" },
        { "Eb3 G3 Bb3 Db4", cMinor, "E" + flat + "7", "V7/VI" },
        { "B2 D#3 F#3", eFlatMinor, "C" + flat, "VI" },
        { "F#2 A#2 C#3", eFlatMinor, "G" + flat, "III" },
        { "D#3 F#3 A#3", fSharpMajor, "D" + sharp + "m", "vi" },
        // No chord: a cluster, and every key at once.
        { "C3 Db3 D3", cMajor, "", "" },
    };

    for (const auto& c : cases)
    {
        const auto chord = recogniseChord (keysOf (c.keys));
        SCOPED_TRACE (c.keys);
        EXPECT_EQ (fingeredChordName (chord, c.key), c.name);
        EXPECT_EQ (fingeredNumeral (chord, c.key), c.numeral);
    }
}

TEST (ChordRecogniser, EveryKeyAtOnceIsNoChord)
{
    KeySet all;
    for (int note = 21; note <= 108; ++note)
        all.add (note);
    EXPECT_FALSE (recogniseChord (all).isChord());
    EXPECT_FALSE (recogniseChord (KeySet {}).isChord());
}

// What the band plays: the shape complete where the hand left the fifth out or only
// implied the chord, the hand's own tones otherwise, and a bass under the chord kept out of
// the chord's tones.
TEST (ChordRecogniser, TonesTheBandPlays)
{
    struct ToneCase
    {
        const char* keys;
        std::vector<int> tones;  // pitch classes in chord order
        int bass;
    };
    const ToneCase cases[] {
        { "C3", { 0, 4, 7 }, 0 },
        { "A2 C3 G3", { 9, 0, 4, 7 }, 9 },
        { "G2 F3", { 7, 11, 2, 5 }, 7 },
        { "E2 G2 C3", { 0, 4, 7 }, 4 },
        { "D2 C3 E3 G3", { 0, 4, 7 }, 2 },
        { "G2 D3 F3 A3 C4", { 7, 2, 5, 9, 0 }, 7 },
        { "G2 B2 F3 E4", { 7, 11, 2, 5, 4 }, 7 },
        { "C3 E3 G3 A3 D4", { 0, 4, 7, 9, 2 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        const auto chord = recogniseChord (keysOf (c.keys));
        ASSERT_TRUE (chord.isChord());
        EXPECT_EQ (std::vector<int> (chord.tones.begin(), chord.tones.end()), c.tones);
        EXPECT_EQ (chord.bass, c.bass);
    }
}

// Where the same pitch classes sound matters only through the bass: any spread of the keys
// above it reads the same.
TEST (ChordRecogniser, OnlyTheBassAndThePitchClassesCount)
{
    const auto close = recogniseChord (keysOf ("A2 C3 E3 G3"));
    const auto spread = recogniseChord (keysOf ("A1 G2 C4 E5 A5"));
    EXPECT_EQ (close, spread);
    EXPECT_NE (close, recogniseChord (keysOf ("C2 A2 E3 G3")));
}

TEST (ChordRecogniser, KeySetFoldsEveryOctaveOntoItsPitchClass)
{
    for (int note = 0; note < 128; ++note)
    {
        KeySet keys;
        keys.add (note);
        EXPECT_EQ (keys.pitchClasses(), 1 << (note % 12)) << note;
        EXPECT_EQ (keys.lowest(), note);
        EXPECT_EQ (keys.countOf (note % 12), 1);
        keys.remove (note);
        EXPECT_TRUE (keys.empty());
    }
}

TEST (ChordRecogniser, PackedChordsComeBackTheSame)
{
    for (const char* keys : { "E2 G2 C3", "G2 B2 D3 F3", "D2 C3 E3 G3", "C3 E3 G3 A3 D4" })
    {
        const auto chord = recogniseChord (keysOf (keys));
        const auto back = FingeredChord::unpack (chord.pack());
        EXPECT_EQ (back.root, chord.root) << keys;
        EXPECT_EQ (back.shape, chord.shape) << keys;
        EXPECT_EQ (back.bass, chord.bass) << keys;
    }
    EXPECT_FALSE (FingeredChord::unpack (FingeredChord {}.pack()).isChord());
}

// A strip lights when the hand plays its chord, in any of its colours and over any bass.
TEST (ChordRecogniser, TheStripWhoseChordTheHandPlays)
{
    EXPECT_EQ (stripOfFingeredChord (recogniseChord (keysOf ("C3 E3 G3")), cMajor), 0);
    EXPECT_EQ (stripOfFingeredChord (recogniseChord (keysOf ("E2 G2 C3")), cMajor), 0);
    EXPECT_EQ (stripOfFingeredChord (recogniseChord (keysOf ("G2 B2 D3 F3")), cMajor), 4);
    EXPECT_EQ (stripOfFingeredChord (recogniseChord (keysOf ("A2 C3 E3 G3")), cMajor), 5);
    EXPECT_EQ (stripOfFingeredChord (recogniseChord (keysOf ("D3 F#3 A3")), cMajor), 7);
    EXPECT_EQ (stripOfFingeredChord (recogniseChord (keysOf ("Ab2 C3 Eb3")), cMajor), -1);
    EXPECT_EQ (stripOfFingeredChord (recogniseChord (keysOf ("F2 Ab2 C3")), cMajor), -1);
    EXPECT_EQ (stripOfFingeredChord (recogniseChord (keysOf ("F2 Ab2 C3")), cMinor), 3);
}
