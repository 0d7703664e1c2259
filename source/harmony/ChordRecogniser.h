#pragma once

#include "harmony/ChordColours.h"
#include "harmony/Chords.h"
#include "harmony/ShortText.h"
#include "harmony/Spelling.h"
#include "harmony/ToneList.h"

#include <array>
#include <cstdint>

namespace tessarel
{

// The chord shapes the left hand is read as, in the order a reading prefers them when two
// fit the same keys equally well: triads, then sevenths, then sixths and added and
// extended chords.
enum class ChordShape : int8_t
{
    major, minor, diminished, augmented, sus4, sus2,
    seventh, majorSeventh, minorSeventh, minorMajorSeventh, halfDiminished, diminishedSeventh, seventhSus4,
    sixth, minorSixth, add9, minorAdd9, ninth, majorNinth, minorNinth, sixNine, seventhFlatNine, seventhSharpNine,
    eleventh, thirteenth
};
constexpr int numChordShapes = (int) ChordShape::thirteenth + 1;

// One tone of a shape: semitones and letters above the root, whether a hand may leave it out
// (and, for the perfect fifth, the band puts it back), and whether it may stand in the bass
// as an inversion (third, fifth, seventh, sixth) rather than as a bass under the chord.
struct ShapeTone
{
    int8_t semitones;
    int8_t letters;
    bool optional = false;
    bool inversion = true;
};

struct ChordShapeInfo
{
    const char* name;     // after the root: "m7♭5"
    const char* numeral;  // after the numeral: "ø7"
    bool lowerCase;       // a minor third: the numeral is written in lower case
    std::array<ShapeTone, maxChordTones> tones;
    int count;
};

const ChordShapeInfo& chordShapeInfo (ChordShape shape) noexcept;

// The keys held down, as one bit per MIDI note.
class KeySet
{
public:
    void add (int note) noexcept { if (note >= 0 && note < 128) words[(size_t) (note >> 6)] |= bit (note); }
    void remove (int note) noexcept { if (note >= 0 && note < 128) words[(size_t) (note >> 6)] &= ~bit (note); }
    bool contains (int note) const noexcept { return note >= 0 && note < 128 && (words[(size_t) (note >> 6)] & bit (note)) != 0; }
    bool empty() const noexcept { return (words[0] | words[1]) == 0; }
    void clear() noexcept { words = {}; }
    // The lowest key down, or -1.
    int lowest() const noexcept;
    // Bit p set when some key of pitch class p is down.
    int pitchClasses() const noexcept;
    // How many keys of pitch class p are down.
    int countOf (int pitchClass) const noexcept;

    friend bool operator== (const KeySet& a, const KeySet& b) { return a.words == b.words; }
    friend bool operator!= (const KeySet& a, const KeySet& b) { return a.words != b.words; }

private:
    static uint64_t bit (int note) noexcept { return uint64_t { 1 } << (note & 63); }
    std::array<uint64_t, 2> words {};
};

// A chord read from the hand: its root and shape, its bass (the lowest key's pitch class),
// and the tones the band plays, as pitch classes in chord order (root, third, fifth, then
// the added tones). A bass that is not one of the tones stands under the chord (C/D).
struct FingeredChord
{
    int root = -1;
    ChordShape shape = ChordShape::major;
    int bass = -1;
    ChordToneList tones;

    bool isChord() const noexcept { return root >= 0; }
    bool isSlash() const noexcept { return isChord() && bass != root; }

    friend bool operator== (const FingeredChord& a, const FingeredChord& b)
    {
        return a.root == b.root && (a.root < 0 || (a.shape == b.shape && a.bass == b.bass && a.tones == b.tones));
    }
    friend bool operator!= (const FingeredChord& a, const FingeredChord& b) { return ! (a == b); }

    // Packed into one number for the window (root, shape, bass), -1 for no chord.
    int pack() const noexcept;
    static FingeredChord unpack (int packed) noexcept;
};

// Reads the held keys as one chord. No allocation, no lock: it runs on the audio thread.
//  - One pitch class: its major triad.
//  - Two: the triad their interval implies, read from the lower: a major third or perfect
//    fifth is the lower's major triad, a minor third its minor triad, a major second its
//    sus2, a tritone its diminished triad, a minor or major seventh its seventh chord (the
//    pianist's shell); a fourth or minor sixth is the upper's major triad over the lower,
//    a major sixth the upper's minor triad over it; a semitone is the lower's major triad.
//  - More: every pitch class is tried as the root against the shapes. A reading whose root
//    is the bass wins (C E G A over C is C6, over A Am7); then one that has the bass as its
//    third, fifth, sixth or seventh (an inversion, C/E); then, where the lowest key's pitch
//    class sounds nowhere else, the keys above it read as a chord over that bass (C/D);
//    among equals the earlier shape in ChordShape's order.
//  - Anything else is no chord.
FingeredChord recogniseChord (const KeySet& keys) noexcept;

// The chord as the given shape on a root, complete (omitted fifths put back), over a bass.
FingeredChord chordOfShape (int root, ChordShape shape, int bass) noexcept;

// Spelling in the key: the root on its degree, or for a secondary dominant a fifth above the
// chord it leads to; the tones from the root by the shape's letters; a bass under the chord
// as a root in the key.
SpelledNote spellFingeredRoot (const FingeredChord& chord, Key key) noexcept;
SpelledNote spellFingeredTone (const FingeredChord& chord, Key key, int pitchClass) noexcept;

// "Am7", "C/E", "A♭", "Fm"; empty for no chord.
void appendFingeredName (ChordText& text, const FingeredChord& chord, Key key) noexcept;
// "vi7", "I", "♭VI", "iv", "♭II", "♯iv°", "V/vi", "V7/IV"; empty for no chord.
void appendFingeredNumeral (ChordText& text, const FingeredChord& chord, Key key) noexcept;

std::string fingeredChordName (const FingeredChord& chord, Key key);

// The strip whose chord the hand plays: same root, same tones as the strip in one of its
// colours, over any bass. -1 when no strip has it.
int stripOfFingeredChord (const FingeredChord& chord, Key key) noexcept;
std::string fingeredNumeral (const FingeredChord& chord, Key key);

} // namespace tessarel
