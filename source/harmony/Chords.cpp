#include "harmony/Chords.h"

#include "harmony/Spelling.h"

#include <algorithm>
#include <functional>

namespace tessarel
{
namespace
{
    struct ChordSlot
    {
        int rootOffset;
        SeventhKind seventh;  // and with it the triad's quality
    };

    // Major: six chords of the scale plus the flattened seventh and the dominant of the
    // dominant. I and IV take the major seventh, V and V/V the dominant one, and ♭VII the
    // major seventh, whose A stays in the major key. Minor: the natural minor scale plus the
    // major dominant; III and VI take major sevenths, VII and V dominant ones, and ii° the
    // minor seventh over its diminished triad (half-diminished).
    using S = SeventhKind;
    constexpr std::array<ChordSlot, numStrips> majorChords { {
        { 0, S::major }, { 2, S::minor }, { 4, S::minor }, { 5, S::major },
        { 7, S::dominant }, { 9, S::minor }, { 10, S::major }, { 2, S::dominant } } };

    constexpr std::array<ChordSlot, numStrips> minorChords { {
        { 0, S::minor }, { 2, S::halfDiminished }, { 3, S::major }, { 5, S::minor },
        { 7, S::minor }, { 8, S::major }, { 10, S::dominant }, { 7, S::dominant } } };

    constexpr std::array<int, numStrips> stripKeys { 48, 50, 52, 53, 55, 57, 59, 60 };

    int wrap12 (int value) { return ((value % 12) + 12) % 12; }

    const ChordSlot& slotFor (bool minor, int strip)
    {
        const auto& table = minor ? minorChords : majorChords;
        return table[(size_t) std::clamp (strip, 0, numStrips - 1)];
    }
} // namespace

int stripForMidiNote (int note)
{
    const auto it = std::find (stripKeys.begin(), stripKeys.end(), note);
    return it == stripKeys.end() ? -1 : static_cast<int> (it - stripKeys.begin());
}

SeventhKind stripSeventh (bool minor, int strip)
{
    return slotFor (minor, strip).seventh;
}

ChordQuality stripQuality (bool minor, int strip)
{
    switch (stripSeventh (minor, strip))
    {
        case SeventhKind::minor: return ChordQuality::minor;
        case SeventhKind::halfDiminished: return ChordQuality::diminished;
        case SeventhKind::major:
        case SeventhKind::dominant: break;
    }
    return ChordQuality::major;
}

ChordTones stripChordTones (Key key, int strip)
{
    const auto quality = stripQuality (key.minor, strip);
    const int root = wrap12 (key.tonic + slotFor (key.minor, strip).rootOffset);
    const int third = wrap12 (root + (quality == ChordQuality::major ? 4 : 3));
    const int fifth = wrap12 (root + (quality == ChordQuality::diminished ? 6 : 7));
    return { root, third, fifth };
}

const std::array<std::string, numStrips>& stripNumerals (bool minor)
{
    static const std::array<std::string, numStrips> major { "I", "ii", "iii", "IV", "V", "vi", "\xe2\x99\xadVII", "V/V" };
    static const std::array<std::string, numStrips> minorNumerals { "i", "ii\xc2\xb0", "III", "iv", "v", "VI", "VII", "V" };
    return minor ? minorNumerals : major;
}

const std::string& flatNoteName (int pitchClass)
{
    static const std::array<std::string, 12> names { "C", "D\xe2\x99\xad", "D", "E\xe2\x99\xad", "E", "F",
                                                     "F\xe2\x99\xaf", "G", "A\xe2\x99\xad", "A", "B\xe2\x99\xad", "B" };
    return names[(size_t) wrap12 (pitchClass)];
}

const std::string& sharpNoteName (int pitchClass)
{
    static const std::array<std::string, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[(size_t) wrap12 (pitchClass)];
}

std::array<std::string, numStrips> stripChordNames (Key key)
{
    std::array<std::string, numStrips> names;
    for (int s = 0; s < numStrips; ++s)
    {
        // The suffix is read off the intervals rather than the quality column, so the name
        // always says what actually sounds; the root is spelled on its degree of the key.
        const auto t = stripChordTones (key, s);
        const char* suffix = "";
        if (wrap12 (t[1] - t[0]) == 3)
            suffix = wrap12 (t[2] - t[0]) == 6 ? "\xc2\xb0" : "m";
        names[(size_t) s] = noteName (spellRootInKey (key, t[0])) + suffix;
    }
    return names;
}

ToneCells stripToneCells (Key key, int strip)
{
    const auto t = stripChordTones (key, strip);
    ChordToneList triad;
    for (int tone : t)
        triad.push (tone);
    return toneCells (triad);
}

ToneCells toneCells (const ChordToneList& chord)
{
    // A column read like a keyboard stood on end: the top cell is the highest note. The
    // lower octave keeps the chord's foundation, root and third before the upper tones.
    ToneCells cells {};
    const int upper = std::min (chord.size(), numToneCells);
    const int lower = std::min (numToneCells - upper, chord.size());
    for (int k = 0; k < upper; ++k)
        cells[(size_t) k] = 72 + chord[k];
    for (int k = 0; k < lower; ++k)
        cells[(size_t) (upper + k)] = 60 + chord[k];
    // Each octave from its highest note down (a handful of cells: a plain insertion sort).
    const auto highestFirst = [&cells] (int from, int to)
    {
        for (int i = from + 1; i < to; ++i)
            for (int j = i; j > from && cells[(size_t) j - 1] < cells[(size_t) j]; --j)
                std::swap (cells[(size_t) j - 1], cells[(size_t) j]);
    };
    highestFirst (0, upper);
    highestFirst (upper, upper + lower);
    return cells;
}

std::string noteLabel (int note)
{
    // Integer division as the label has always used; notes are 0..127 in practice.
    return sharpNoteName (wrap12 (note)) + std::to_string (note / 12 - 1);
}

std::string chordRootName (const std::string& chordName)
{
    auto name = chordName.substr (0, chordName.find ('m'));
    return name.substr (0, name.find ("\xc2\xb0"));
}

} // namespace tessarel
