/*
 * Checks the built-in style table and pattern selection. It checks the table's shape: ten genres
 * of five patterns, with one character per step in each chord, bass and arpeggio line. It checks
 * swing values, genre names, a few sample entries and the exact set of patterns whose chord line
 * is all dots. It also checks how selectPattern maps style and pattern values to a genre and a
 * pattern.
 */
#include "harmony/StyleTable.h"
#include "common/Exact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace tessarel;

TEST (StyleTable, TenGenresOfFivePatternsWithWellFormedLines)
{
    const auto& genres = getStyleTable().genres;
    ASSERT_EQ (genres.size(), 10u);

    const std::set<std::string> twelveStep { "Slow Jam", "Nocturne", "Waltz" };
    for (const auto& genre : genres)
    {
        ASSERT_EQ (genre.patterns.size(), 5u) << genre.name;
        for (const auto& p : genre.patterns)
        {
            // Only the three patterns named here have 12 steps; every other pattern has 16.
            EXPECT_EQ (p.steps, twelveStep.count (p.name) ? 12 : 16) << p.name;
            for (const char* line : { p.chordLine, p.bassLine, p.arpLine })
                EXPECT_EQ ((int) std::strlen (line), p.steps) << p.name << ": " << line;

            // Swing is either exactly off or between 0.54 and 0.62; the sample entries below hit
            // both ends of that range.
            EXPECT_TRUE (exactlyEqual (p.swing, 0.0f) || (p.swing >= 0.54f && p.swing <= 0.62f)) << p.name;
            if (p.steps == 12)
            {
                // A twelve-step pattern never swings.
                EXPECT_EQ (p.swing, 0.0f) << p.name;
            }
        }
    }
}

TEST (StyleTable, GenreNamesAndSampleEntries)
{
    const auto& genres = getStyleTable().genres;
    const char* names[] { "Pop", "R&B \xc2\xb7 Soul", "Gospel", "Jazz", "Latin", "Classical",
                          "Cinematic", "Lo-fi", "House", "Afro \xc2\xb7 Amapiano" };
    for (size_t i = 0; i < 10; ++i)
        EXPECT_STREQ (genres[i].name, names[i]);

    const auto& neoSoul = genres[1].patterns[0];
    EXPECT_STREQ (neoSoul.name, "Neo Soul");
    EXPECT_STREQ (neoSoul.tag, "swing");
    EXPECT_STREQ (neoSoul.bassLine, "X.....5...X.....");
    EXPECT_EQ (neoSoul.swing, 0.58f);

    const auto& kwaito = genres[9].patterns[4];
    EXPECT_STREQ (kwaito.name, "Kwaito");
    EXPECT_STREQ (kwaito.chordLine, "..X...X...X...X.");

    EXPECT_EQ (genres[3].patterns[0].swing, 0.62f);  // Comping
    EXPECT_EQ (genres[1].patterns[4].swing, 0.54f);  // 90s Keys
}

TEST (StyleTable, ArpeggioOnlyPatternsNeverStrikeTheChord)
{
    std::set<std::string> silentChord;
    for (const auto& genre : getStyleTable().genres)
        for (const auto& p : genre.patterns)
            if (std::string (p.chordLine).find_first_not_of ('.') == std::string::npos)
                silentChord.insert (p.name);
    // Comparing the whole set means that adding or removing an arpeggio-only pattern fails here
    // too.
    EXPECT_EQ (silentChord, (std::set<std::string> { "Bachata", "Alberti", "Nocturne", "Etude", "Ostinato", "Rain", "Highlife" }));
}

TEST (StyleTable, SelectionClampsTheGenreAndFiveMeansOff)
{
    struct Case { float style, pattern; int genre; bool active; const char* name; };
    // Style 3.9 gives genre 3, style 42 gives genre 9 and style -3 gives genre 0. A pattern value
    // of 5 turns the pattern off while the clamped genre is still reported.
    const Case cases[] {
        { 0.0f, 0.0f, 0, true, "Ballad" },
        { 3.9f, 2.7f, 3, true, "Ballad Voices" },
        { 42.0f, 4.0f, 9, true, "Kwaito" },
        { -3.0f, 1.0f, 0, true, "Anthem" },
        { 5.0f, 5.0f, 5, false, nullptr },
        { 9.0f, 5.0f, 9, false, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto selection = selectPattern (c.style, c.pattern);
        EXPECT_EQ (selection.genre, c.genre);
        EXPECT_EQ (selection.patternActive, c.active);
        // An inactive selection must carry a null pattern pointer rather than any entry.
        if (c.active)
            EXPECT_STREQ (selection.pattern->name, c.name);
        else
            EXPECT_EQ (selection.pattern, nullptr);
    }
}
