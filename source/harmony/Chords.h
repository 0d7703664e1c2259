#pragma once

#include "harmony/ToneList.h"

#include <array>
#include <string>

namespace tessarel
{

enum class ChordQuality { major = 0, minor = 1, diminished = 2 };

// The seventh a strip's chord has in the scale it comes from. It also says the triad under
// it: a major or dominant seventh stands over a major triad, a minor seventh over a minor
// one, the half-diminished over the diminished triad. Colours spell their names by it.
enum class SeventhKind { major = 0, dominant = 1, minor = 2, halfDiminished = 3 };
constexpr int numSeventhKinds = 4;

// The key the strips are built on: tonic as semitones above C, and the mode.
struct Key
{
    int tonic = 0;
    bool minor = false;
};

constexpr int numStrips = 8;

// Root, third and fifth as pitch classes, in that order (not sorted by pitch).
using ChordTones = std::array<int, 3>;

// The single notes a strip offers in notes mode, top cell first.
constexpr int numToneCells = 6;
using ToneCells = std::array<int, numToneCells>;

// MIDI keys 48..60 (white keys C3..C4) that stand for strips 0..7; -1 for any other note.
int stripForMidiNote (int note);

ChordTones stripChordTones (Key key, int strip);
ChordQuality stripQuality (bool minor, int strip);
SeventhKind stripSeventh (bool minor, int strip);

// Labels for the strips; UTF-8 text. Chord names spell their roots from the key's own scale
// (Spelling.h): G♭ and C♭ in E♭ minor, D♯m in F♯ major.
const std::array<std::string, numStrips>& stripNumerals (bool minor);
std::array<std::string, numStrips> stripChordNames (Key key);
ToneCells stripToneCells (Key key, int strip);

// The notes view's cells for any chord, top cell first: its tones from the top one down in
// the octave from C5, then as many of the lower octave's as room allows, from the root up,
// listed top down. How many sit in each octave follows from the chord's size; a chord of
// more tones than cells shows the first of them in chord order.
ToneCells toneCells (const ChordToneList& chord);

// One name per pitch class, as the key selector and the hosts name the keys.
const std::string& flatNoteName (int pitchClass);   // "C", "D♭", … "F♯" … "B"
const std::string& sharpNoteName (int pitchClass);  // "C", "C#", … "B"

// Text for one MIDI note with sharps and octave numbers where 60 is C4.
std::string noteLabel (int note);

// The root of a chord name, as the bass label shows it: "Dm" → "D", "B°" → "B".
std::string chordRootName (const std::string& chordName);

} // namespace tessarel
