#pragma once

#include <array>
#include <string>

namespace tessarel
{

enum class ChordQuality { major = 0, minor = 1, diminished = 2 };

// The key the strips are built on: tonic as semitones above C, and the mode.
struct Key
{
    int tonic = 0;
    bool minor = false;
};

constexpr int numStrips = 8;

// Root, third and fifth as pitch classes, in that order (not sorted by pitch).
using ChordTones = std::array<int, 3>;

// The six single notes a strip offers in notes mode, top cell first.
using ToneCells = std::array<int, 6>;

// MIDI keys 48..60 (white keys C3..C4) that stand for strips 0..7; -1 for any other note.
int stripForMidiNote (int note);

ChordTones stripChordTones (Key key, int strip);
ChordQuality stripQuality (bool minor, int strip);

// Labels for the strips; UTF-8 text.
const std::array<std::string, numStrips>& stripNumerals (bool minor);
std::array<std::string, numStrips> stripChordNames (Key key);
ToneCells stripToneCells (Key key, int strip);

const std::string& flatNoteName (int pitchClass);   // "C", "D♭", … "F♯" … "B"
const std::string& sharpNoteName (int pitchClass);  // "C", "C#", … "B"

// Text for one MIDI note with sharps and octave numbers where 60 is C4.
std::string noteLabel (int note);

// The root of a chord name, as the bass label shows it: "Dm" → "D", "B°" → "B".
std::string chordRootName (const std::string& chordName);

} // namespace tessarel
