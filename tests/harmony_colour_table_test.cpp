#include "harmony/ChordColours.h"
#include "instrument/ColourKeys.h"
#include "instrument/ParameterTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace tessarel;

namespace
{
// Chord symbols as a musician reads them: the suffix after the root, and the intervals above
// the root it promises.
const std::map<std::string, std::set<int>> symbolIntervals {
    { "", { 0, 4, 7 } },          { "m", { 0, 3, 7 } },              { "°", { 0, 3, 6 } },
    { "maj7", { 0, 4, 7, 11 } },  { "7", { 0, 4, 7, 10 } },          { "m7", { 0, 3, 7, 10 } },
    { "m7♭5", { 0, 3, 6, 10 } },  { "sus4", { 0, 5, 7 } },           { "sus2", { 0, 2, 7 } },
    { "add9", { 0, 4, 7, 2 } },   { "madd9", { 0, 3, 7, 2 } },       { "°add9", { 0, 3, 6, 2 } },
    { "6", { 0, 4, 7, 9 } },      { "m6", { 0, 3, 7, 9 } },          { "°7", { 0, 3, 6, 9 } },
};

// Splits "B♭m7" into its root's pitch class and "m7".
std::pair<int, std::string> readSymbol (const std::string& name)
{
    const std::map<char, int> letters { { 'C', 0 }, { 'D', 2 }, { 'E', 4 }, { 'F', 5 }, { 'G', 7 }, { 'A', 9 }, { 'B', 11 } };
    int root = letters.at (name.at (0));
    std::string rest = name.substr (1);
    for (const auto& [accidental, shift] : { std::pair<std::string, int> { "♭", -1 }, { "♯", 1 } })
        if (rest.rfind (accidental, 0) == 0)
        {
            root += shift;
            rest = rest.substr (accidental.size());
        }
    return { (root + 12) % 12, rest };
}

bool isBlackKey (int note)
{
    const int pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}
} // namespace

TEST (HarmonyColourTable, HostsAndPillsShowTheTablesLabelsInItsOrder)
{
    // What hosts have always shown for the colour; saved automation reads these by index.
    const juce::StringArray shipped { "Plain", "7", "sus4", "sus2", "add9", "6" };
    const auto& labels = parameterInfo (Param::colour).labels;
    ASSERT_EQ (labels.size(), numChordColours);
    for (int i = 0; i < numChordColours; ++i)
        EXPECT_EQ (labels[i], juce::String::fromUTF8 (chordColourTable[i].label)) << i;
    for (int i = 0; i < shipped.size(); ++i)
        EXPECT_EQ (labels[i], shipped[i]) << i;
    // The host's range is the reserve of a list that grows, not the count of colours.
    EXPECT_EQ (parameterInfo (Param::colour).maximum, (float) (growingListSteps - 1));
    EXPECT_LT (numChordColours, growingListSteps);
}

TEST (HarmonyColourTable, EveryKeyIsABlackKeyOfTheStripZoneAndPlaysItsRow)
{
    std::set<int> keys;
    for (int colour = 0; colour < numChordColours; ++colour)
    {
        const int key = chordColourTable[colour].key;
        if (key == noColourKey)
            continue;
        EXPECT_TRUE (keys.insert (key).second) << "key " << key << " stands for two colours";
        EXPECT_GT (key, 48) << key;
        EXPECT_LT (key, 60) << key;
        EXPECT_TRUE (isBlackKey (key)) << key;
        EXPECT_EQ (stripForMidiNote (key), -1) << key;
        EXPECT_EQ (ColourKeys::colourOf (key), chordColourFromIndex (colour)) << key;
    }
    EXPECT_EQ ((int) keys.size(), numColourKeys);
    EXPECT_EQ (chordColourTable[0].key, noColourKey) << "plain is what sounds with no colour key down";

    for (int note = -1; note < 128; ++note)
    {
        if (keys.count (note) == 0)
        {
            EXPECT_EQ (ColourKeys::colourOf (note), ChordColour::plain) << note;
        }
    }
}

TEST (HarmonyColourTable, EveryKeyCanBeHeldWhileAllOthersAreDown)
{
    // Every colour key down at once, in table order: each release hands the colour back to
    // the last key still down, and the latch returns at the end.
    ColourKeys keys;
    std::vector<int> down;
    for (int colour = 0; colour < numChordColours; ++colour)
        if (const int key = chordColourTable[colour].key; key != noColourKey)
        {
            keys.press (key);
            down.push_back (key);
        }
    while (! down.empty())
    {
        EXPECT_EQ (keys.effective (ChordColour::plain), ColourKeys::colourOf (down.back()));
        EXPECT_TRUE (keys.release (down.back()));
        down.pop_back();
    }
    EXPECT_EQ (keys.effective (ChordColour::sus2), ChordColour::sus2);
}

TEST (HarmonyColourTable, EveryNameSaysTheTonesThatSound)
{
    // In every key, every strip, every colour: the chord symbol read back gives exactly the
    // chord's pitch classes, each sounding once.
    for (int tonic = 0; tonic < 12; ++tonic)
        for (bool minor : { false, true })
            for (int strip = 0; strip < numStrips; ++strip)
                for (int colour = 0; colour < numChordColours; ++colour)
                {
                    const Key key { tonic, minor };
                    const auto chord = colouredChord (key, strip, chordColourFromIndex (colour));
                    const auto name = colouredChordName (key, strip, chordColourFromIndex (colour));
                    const auto [root, suffix] = readSymbol (name);
                    const auto where = name + " (tonic " + std::to_string (tonic) + (minor ? " minor" : " major") + ")";

                    ASSERT_EQ (symbolIntervals.count (suffix), 1u) << where;
                    std::set<int> sounding;
                    for (int tone : chord)
                        sounding.insert ((tone - root + 12) % 12);
                    EXPECT_EQ (root, chord[0]) << where;
                    EXPECT_EQ (sounding.size(), (size_t) chord.size()) << where;
                    EXPECT_EQ (sounding, symbolIntervals.at (suffix)) << where;
                    EXPECT_EQ (chord.size(), 3 + chordColourTable[colour].tones.addedCount) << where;
                }
}
