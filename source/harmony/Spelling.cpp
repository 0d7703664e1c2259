#include "harmony/Spelling.h"

#include <array>

namespace tessarel
{
namespace
{
    constexpr std::array<int, 7> naturals { 0, 2, 4, 5, 7, 9, 11 };
    constexpr std::array<const char*, 7> letterNames { "C", "D", "E", "F", "G", "A", "B" };
    const char* const flatSign = "\xe2\x99\xad";
    const char* const sharpSign = "\xe2\x99\xaf";

    int wrap12 (int value) noexcept { return ((value % 12) + 12) % 12; }
    int wrap7 (int value) noexcept { return ((value % 7) + 7) % 7; }

    // Degree (letters above the tonic) of a root so many semitones above it: the chromatic
    // roots take the degree they alter. Major and minor agree: ♭III of major is III of
    // minor, ♯III of minor is III of major, and so on.
    constexpr std::array<int, 12> degreeTable { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };
    constexpr std::array<int, 12> plainLetters { 0, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6 };
} // namespace

int SpelledNote::pitchClass() const noexcept
{
    return wrap12 (naturals[(size_t) wrap7 (letter)] + accidental);
}

SpelledNote spellOnLetter (int pitchClass, int letter) noexcept
{
    const int l = wrap7 (letter);
    // The nearest way to reach the pitch from the letter: −6..+5 semitones.
    const int accidental = wrap12 (pitchClass - naturals[(size_t) l] + 6) - 6;
    return { l, accidental };
}

SpelledNote tonicSpelling (Key key) noexcept
{
    const int tonic = wrap12 (key.tonic);
    if (key.minor && tonic == 1)
        return { 0, 1 };  // C♯
    // As the key selector names them: flats, and F♯.
    constexpr std::array<SpelledNote, 12> names { { { 0, 0 }, { 1, -1 }, { 1, 0 }, { 2, -1 }, { 2, 0 }, { 3, 0 },
                                                    { 3, 1 }, { 4, 0 }, { 5, -1 }, { 5, 0 }, { 6, -1 }, { 6, 0 } } };
    return names[(size_t) tonic];
}

int degreeOfInterval (int semitonesAboveTonic) noexcept
{
    return degreeTable[(size_t) wrap12 (semitonesAboveTonic)];
}

SpelledNote spellRootInKey (Key key, int pitchClass) noexcept
{
    const auto tonic = tonicSpelling (key);
    return spellOnLetter (pitchClass, tonic.letter + degreeOfInterval (pitchClass - tonic.pitchClass()));
}

SpelledNote spellAbove (SpelledNote from, int semitones, int letters) noexcept
{
    return spellOnLetter (from.pitchClass() + semitones, from.letter + letters);
}

int lettersForInterval (int semitones) noexcept
{
    return plainLetters[(size_t) wrap12 (semitones)];
}

void appendNoteName (ChordText& text, SpelledNote note) noexcept
{
    text.append (letterNames[(size_t) wrap7 (note.letter)]);
    for (int i = 0; i < -note.accidental; ++i)
        text.append (flatSign);
    for (int i = 0; i < note.accidental; ++i)
        text.append (sharpSign);
}

std::string noteName (SpelledNote note)
{
    ChordText text;
    appendNoteName (text, note);
    return text.str();
}

std::string spelledNoteLabel (int note, SpelledNote spelling)
{
    // The octave is the letter's: the natural note under the spelling sets it.
    const int natural = note - spelling.accidental;
    const int octave = (natural >= 0 ? natural / 12 : (natural - 11) / 12) - 1;
    return noteName (spelling) + std::to_string (octave);
}

} // namespace tessarel
