/*
 * Builds a strip's chord under a colour from the chord-colour table, and names, numbers and spells
 * it. colouredChord keeps the triad from stripChordTones and lets the colour's row replace the
 * third or fifth and add tones above the root. The name and numeral texts take the row's spelling
 * for the strip's seventh kind, so one colour reads differently on each triad. Colour values
 * outside the table fall back to plain through chordColourFromIndex.
 */
#include "harmony/ChordColours.h"

#include "harmony/Spelling.h"

#include <algorithm>

namespace tessarel
{
namespace
{
    const std::string degree = "\xc2\xb0";

    // Maps any integer, negative too, into 0..11: -3 gives 9.
    int wrap12 (int value) { return ((value % 12) + 12) % 12; }

    int clampStrip (int strip) { return std::clamp (strip, 0, numStrips - 1); }

    // "V/V" takes its colour on the first numeral: V7/V, Vsus4/V.
    std::string withSuffix (const std::string& numeral, const std::string& suffix)
    {
        const auto slash = numeral.find ('/');
        if (slash == std::string::npos)
            return numeral + suffix;
        // The suffix goes before the slash: "V/V" with "7" gives "V7/V".
        return numeral.substr (0, slash) + suffix + numeral.substr (slash);
    }

    std::string withoutDegree (std::string numeral)
    {
        // Only the first degree sign is removed.
        if (const auto at = numeral.find (degree); at != std::string::npos)
            numeral.erase (at, degree.size());
        return numeral;
    }

    const char* spelling (const Spellings& spellings, bool minor, int strip)
    {
        // The column is the strip's seventh kind, in the order major, dominant, minor,
        // half-diminished.
        return spellings[(size_t) stripSeventh (minor, strip)];
    }
} // namespace

ChordColour chordColourFromIndex (int index) noexcept
{
    // Index 0 and every value outside the table both give plain.
    return index > 0 && index < numChordColours ? static_cast<ChordColour> (index) : ChordColour::plain;
}

const ChordColourRow& chordColourRow (ChordColour colour) noexcept
{
    return chordColourTable[(size_t) chordColourFromIndex ((int) colour)];
}

ColouredChord colouredChord (Key key, int strip, ChordColour colour)
{
    const auto& rule = chordColourRow (colour).tones;
    const auto triad = stripChordTones (key, strip);
    // Every tone wraps into one octave: root 7 plus a major ninth (14) gives 9.
    const auto above = [root = triad[0]] (int semitones) { return wrap12 (root + semitones); };

    ColouredChord chord;
    chord.push (triad[0]);
    chord.push (rule.third == ColourTones::keep ? triad[1] : above (rule.third));
    chord.push (rule.fifth == ColourTones::keep ? triad[2] : above (rule.fifth));
    for (int k = 0; k < rule.addedCount; ++k)
    {
        int tone = rule.added[(size_t) k];
        // Only the major seventh lies a semitone below the octave; the other three are minor.
        if (tone == ColourTones::ownSeventh)
            tone = stripSeventh (key.minor, strip) == SeventhKind::major ? 11 : 10;
        chord.push (above (tone));
    }
    return chord;
}

void appendColouredChordName (ChordText& text, Key key, int strip, ChordColour colour) noexcept
{
    appendNoteName (text, spellRootInKey (key, stripChordTones (key, strip)[0]));
    text.append (spelling (chordColourRow (colour).name, key.minor, strip));
}

std::string colouredChordName (Key key, int strip, ChordColour colour)
{
    ChordText text;
    appendColouredChordName (text, key, strip, colour);
    return text.str();
}

SpelledNote spellStripTone (Key key, int strip, int pitchClass) noexcept
{
    const auto triad = stripChordTones (key, strip);
    const int semitones = wrap12 (pitchClass - triad[0]);
    // The sixth over a diminished triad is its diminished seventh (C♭ over D°).
    const bool diminished = wrap12 (triad[2] - triad[0]) == 6;
    // Elsewhere the letter count follows the interval alone, so a 9 over a diminished triad would
    // be spelled as a sixth.
    const int letters = diminished && semitones == 9 ? 6 : lettersForInterval (semitones);
    return spellAbove (spellRootInKey (key, triad[0]), semitones, letters);
}

std::array<std::string, numToneCells> colouredToneCellLabels (Key key, int strip, ChordColour colour)
{
    const auto cells = colouredToneCells (key, strip, colour);
    std::array<std::string, numToneCells> labels;
    for (int i = 0; i < numToneCells; ++i)
        labels[(size_t) i] = spelledNoteLabel (cells[(size_t) i], spellStripTone (key, strip, cells[(size_t) i]));
    return labels;
}

std::string colouredNumeral (bool minor, int strip, ChordColour colour)
{
    const auto& row = chordColourRow (colour);
    const auto& numeral = stripNumerals (minor)[(size_t) clampStrip (strip)];
    // Rows that drop the degree turn ii° into ii before the suffix, giving iiø7 or iisus4.
    return withSuffix (row.numeralKeepsDegree ? numeral : withoutDegree (numeral), spelling (row.numeral, minor, strip));
}

ToneCells colouredToneCells (Key key, int strip, ChordColour colour)
{
    return toneCells (colouredChord (key, strip, colour));
}

} // namespace tessarel
