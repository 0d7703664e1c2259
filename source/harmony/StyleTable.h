#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessarel
{

// One bar of accompaniment on a step grid: chord hits, bass notes and arpeggio tones.
struct StylePattern
{
    const char* name;
    const char* tag;
    int steps;              // 16 (sixteenths) or 12 (eighth-note triplets)
    const char* chordLine;  // X strong hit, x soft hit, . release, - hold
    const char* bassLine;   // X root, x soft root, o octave, 5 fifth, . release, - hold
    const char* arpLine;    // digits pick a tone of the voiced chord, . leaves it
    float swing;            // above 0.5 the odd steps start late
    int bars = 1;           // a section may run longer than a bar: its lines hold steps × bars characters
    // The bar the pattern fills: beats of a note value (4/4, 3/4, 6/8 …). The steps divide
    // it evenly, so 12 steps in 4/4 are eighth-note triplets and 12 in 3/4 are sixteenths.
    struct Meter
    {
        int beats = 4;
        int unit = 4;
        double quarterNotes() const noexcept { return beats * 4.0 / unit; }
    };
    Meter meter {};
};

// The parts of a song around the patterns: an intro that leads into the pattern, a fill
// that breaks up a bar (or carries the band into a new card), and an ending that lands on a
// final chord and stops the band.
enum class Section : uint8_t { intro, fill, ending };
constexpr int numSections = 3;

// "Intro", "Fill", "Ending": the names the window, the take's markers and hosts show.
const char* sectionName (Section section) noexcept;

struct StyleGenre
{
    const char* name;
    std::vector<StylePattern> patterns;
    std::array<StylePattern, numSections> sections;  // in Section order, written in the patterns' grammar

    const StylePattern& section (Section s) const noexcept { return sections[static_cast<std::size_t> (s)]; }
};

struct StyleTable
{
    std::vector<StyleGenre> genres;
};

// Built on first use, thread-safely, and never changed afterwards.
const StyleTable& getStyleTable();

// "pattern" value that means "no accompaniment".
constexpr int noPattern = 5;

struct PatternSelection
{
    int genre = 0;
    bool patternActive = false;
    const StylePattern* pattern = nullptr;
};

// Resolves the raw "style" and "pattern" values: the genre is clamped to the table, and a
// pattern index of 5 (or beyond the genre's patterns) leaves the accompaniment off.
PatternSelection selectPattern (float rawStyle, float rawPattern);

} // namespace tessarel
