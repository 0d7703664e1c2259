#include "harmony/ChordColours.h"

#include <algorithm>

namespace tessarel
{
namespace
{
    const std::string flat = "\xe2\x99\xad", degree = "\xc2\xb0", halfDiminishedSign = "\xc3\xb8";

    int wrap12 (int value) { return ((value % 12) + 12) % 12; }

    // The seventh each strip's chord has in the scale it comes from. Major: I and IV take the
    // major seventh, V and V/V (the dominant of G) the minor one over a major triad, and ♭VII
    // the major seventh, whose A stays in the major key; minor: III and VI major sevenths, VII
    // and V dominant sevenths, i, iv, v minor sevenths, ii° the minor seventh over its
    // diminished triad (half-diminished).
    enum class Seventh
    {
        major,
        dominant,
        minor,
        halfDiminished
    };

    constexpr std::array<Seventh, numStrips> majorSevenths { Seventh::major, Seventh::minor, Seventh::minor, Seventh::major,
                                                             Seventh::dominant, Seventh::minor, Seventh::major, Seventh::dominant };
    constexpr std::array<Seventh, numStrips> minorSevenths { Seventh::minor, Seventh::halfDiminished, Seventh::major, Seventh::minor,
                                                             Seventh::minor, Seventh::major, Seventh::dominant, Seventh::dominant };

    Seventh seventhOf (bool minor, int strip)
    {
        const auto& table = minor ? minorSevenths : majorSevenths;
        return table[(size_t) std::clamp (strip, 0, numStrips - 1)];
    }

    // "V/V" takes its colour on the first numeral: V7/V, Vsus4/V.
    std::string withSuffix (const std::string& numeral, const std::string& suffix)
    {
        const auto slash = numeral.find ('/');
        if (slash == std::string::npos)
            return numeral + suffix;
        return numeral.substr (0, slash) + suffix + numeral.substr (slash);
    }

    std::string withoutDegree (std::string numeral)
    {
        if (const auto at = numeral.find (degree); at != std::string::npos)
            numeral.erase (at, degree.size());
        return numeral;
    }
} // namespace

ChordColour chordColourFromIndex (int index) noexcept
{
    return index > 0 && index < numChordColours ? static_cast<ChordColour> (index) : ChordColour::plain;
}

ColouredChord colouredChord (Key key, int strip, ChordColour colour)
{
    const auto triad = stripChordTones (key, strip);
    const int root = triad[0];
    ColouredChord chord { { triad[0], triad[1], triad[2], 0 }, 3 };

    switch (colour)
    {
        case ChordColour::seventh:
            // Only the major seventh lies a semitone below the octave; the other three are minor.
            chord.tones[3] = wrap12 (root + (seventhOf (key.minor, strip) == Seventh::major ? 11 : 10));
            chord.size = 4;
            break;
        case ChordColour::sus4:
        case ChordColour::sus2:
            // A suspension has no third to say major or minor, so it always takes the perfect
            // fifth: over ii°, a fourth or second against the diminished fifth would make a
            // cluster (G–A♭ in C minor) instead of a suspension waiting to resolve.
            chord.tones[1] = wrap12 (root + (colour == ChordColour::sus4 ? 5 : 2));
            chord.tones[2] = wrap12 (root + 7);
            break;
        case ChordColour::add9:
            // The major ninth throughout. It is the scale's own ninth everywhere but iii in
            // major and ii°, v and V in minor, where the scale's minor ninth would rub a
            // semitone against the root an octave down.
            chord.tones[3] = wrap12 (root + 2);
            chord.size = 4;
            break;
        case ChordColour::sixth:
            // The major sixth on every triad; on ii° it makes the diminished seventh chord.
            chord.tones[3] = wrap12 (root + 9);
            chord.size = 4;
            break;
        case ChordColour::plain:
            break;
    }
    return chord;
}

std::string colouredChordName (Key key, int strip, ChordColour colour)
{
    const auto quality = stripQuality (key.minor, strip);
    const auto rootName = flatNoteName (stripChordTones (key, strip)[0]);
    const std::string triadSuffix = quality == ChordQuality::major ? "" : quality == ChordQuality::minor ? "m"
                                                                                                         : degree;

    switch (colour)
    {
        case ChordColour::seventh:
            switch (seventhOf (key.minor, strip))
            {
                case Seventh::major:
                    return rootName + "maj7";
                case Seventh::dominant:
                    return rootName + "7";
                case Seventh::minor:
                    return rootName + "m7";
                case Seventh::halfDiminished:
                    return rootName + "m7" + flat + "5";
            }
            break;
        case ChordColour::sus4:
            return rootName + "sus4";
        case ChordColour::sus2:
            return rootName + "sus2";
        case ChordColour::add9:
            return rootName + triadSuffix + "add9";
        case ChordColour::sixth:
            return quality == ChordQuality::diminished ? rootName + degree + "7" : rootName + triadSuffix + "6";
        case ChordColour::plain:
            break;
    }
    return stripChordNames (key)[(size_t) std::clamp (strip, 0, numStrips - 1)];
}

std::string colouredNumeral (bool minor, int strip, ChordColour colour)
{
    const auto& numeral = stripNumerals (minor)[(size_t) std::clamp (strip, 0, numStrips - 1)];
    const bool diminished = stripQuality (minor, strip) == ChordQuality::diminished;

    switch (colour)
    {
        case ChordColour::seventh:
            if (seventhOf (minor, strip) == Seventh::halfDiminished)
                return withSuffix (withoutDegree (numeral), halfDiminishedSign + "7");
            return withSuffix (numeral, seventhOf (minor, strip) == Seventh::major ? "maj7" : "7");
        case ChordColour::sus4:
            return withSuffix (withoutDegree (numeral), "sus4");
        case ChordColour::sus2:
            return withSuffix (withoutDegree (numeral), "sus2");
        case ChordColour::add9:
            return withSuffix (numeral, "add9");
        case ChordColour::sixth:
            return withSuffix (numeral, diminished ? "7" : "6");
        case ChordColour::plain:
            break;
    }
    return numeral;
}

ToneCells colouredToneCells (Key key, int strip, ChordColour colour)
{
    const auto chord = colouredChord (key, strip, colour);
    ToneCells cells {};
    size_t count = 0;
    for (int k = chord.size - 1; k >= 0; --k)
        cells[count++] = 72 + chord[k];

    // The lower octave keeps the chord's foundation: root and third before the upper tones.
    const int lower = (int) cells.size() - chord.size;
    for (int k = lower - 1; k >= 0; --k)
        cells[count++] = 60 + chord[k];
    return cells;
}

} // namespace tessarel
