#pragma once

#include "harmony/Chords.h"
#include "harmony/ShortText.h"

#include <string>

namespace tessarel
{

// A note as a musician writes it: a letter (0 C, 1 D, … 6 B) and an accidental in semitones
// (−1 flat, +1 sharp, ±2 double). E♭ and D♯ are one key and two spellings.
struct SpelledNote
{
    int letter = 0;
    int accidental = 0;

    int pitchClass() const noexcept;
    friend bool operator== (SpelledNote a, SpelledNote b) { return a.letter == b.letter && a.accidental == b.accidental; }
    friend bool operator!= (SpelledNote a, SpelledNote b) { return ! (a == b); }
};

// The pitch class spelled on a given letter (the letter wraps around the seven).
SpelledNote spellOnLetter (int pitchClass, int letter) noexcept;

// The key's tonic as its scale is written: the key selector's name, except D♭ minor, which
// is written as C♯ minor (D♭ minor would need a double flat on its sixth degree).
SpelledNote tonicSpelling (Key key) noexcept;

// How many letters above the tonic a root lies, by its semitones above the tonic: the
// scale's own degrees on their letters, and the chromatic ones on the degree they alter
// (♭II, ♭III, ♯IV, ♭VI, ♭VII in major; ♭II, ♯III, ♯IV, ♯VI and the leading tone in minor).
int degreeOfInterval (int semitonesAboveTonic) noexcept;

// A chord root in the key, spelled on its degree: A♭ for ♭VI in C, C♭ for VI in E♭ minor.
SpelledNote spellRootInKey (Key key, int pitchClass) noexcept;

// The tone so many semitones and letters above a spelled note: the third of E is G♯
// (4 semitones, 2 letters), the diminished seventh of C is B♭♭ (9, 6).
SpelledNote spellAbove (SpelledNote from, int semitones, int letters) noexcept;

// Letters above a chord's root for a tone so many semitones up, as plain chords spell it:
// seconds and ninths on the next letter, thirds two up, the tritone as a diminished fifth,
// the minor sixth as an augmented fifth, sixths five up and sevenths six up.
int lettersForInterval (int semitones) noexcept;

// "C", "B♭", "F♯", "B♭♭".
void appendNoteName (ChordText& text, SpelledNote note) noexcept;
std::string noteName (SpelledNote note);

// One MIDI note with its spelling and octave number (60 is C4): the octave follows the
// letter, so B♯3 and C4 are one key, and C♭5 sounds as B4.
std::string spelledNoteLabel (int note, SpelledNote spelling);

} // namespace tessarel
