/*
 * Holds the instrument's fixed accompaniment table and turns raw parameter values into a choice
 * from it. The table lists ten genres, each with five one-bar patterns. Each pattern is written as
 * step-grid strings for chords, bass and arpeggio, plus a swing amount. The table is built once as
 * a const function-local static and returned by reference, so it is never changed afterwards.
 * selectPattern reads the table and returns a genre index and, when a pattern is chosen, a pointer
 * into the table, which stays valid for the rest of the program.
 */
#include "harmony/StyleTable.h"

#include <algorithm>

namespace tessarel
{

// The static below is initialised on the first call only; the language makes that first
// initialisation safe when threads race to it, and every later call returns the same object.
const StyleTable& getStyleTable()
{
    // Each row gives name, tag, step count, chord line, bass line, arpeggio line and swing; every
    // line string is as long as the step count (16, or 12 for the triplet and 3/4 rows). A swing
    // of 0.0 plays the steps straight, while values such as 0.58 push the odd steps late. Every
    // genre has exactly five patterns, indices 0 to 4, so index 5 is free to mean the noPattern
    // value.
    static const StyleTable table {{
        { "Pop", {
            { "Ballad",        "8ths",      16, "X-x-x-x-X-x-x-x-", "X-------X-------", "................", 0.0f },
            { "Anthem",        "drive",     16, "X.x.X.x.X.x.X.x.", "X.X.X.X.X.X.X.X.", "................", 0.0f },
            { "Piano Pop",     "synco",     16, "X..x..X...x.X...", "X.......X..5....", "................", 0.0f },
            { "Bounce",        "16ths",     16, "x.xXx.x.x.xXx.x.", "X...o...X...o...", "................", 0.0f },
            { "Halftime",      "slow",      16, "X-------x-------", "X---------------", "........3...2...", 0.0f } } },
        { "R&B \xc2\xb7 Soul", {
            { "Neo Soul",      "swing",     16, "X..x...x..x.....", "X.....5...X.....", "....2.......3...", 0.58f },
            { "Slow Jam",      "triplets",  12, "X..x..x..x..",     "X.....X.....",     "..1..2..3..2",     0.0f },
            { "Gospel Run",    "fills",     16, "X...x...X.x.x.x.", "X.......X.......", "............1234", 0.55f },
            { "Motown",        "stabs",     16, "..X...X...X...X.", "X.o.X.o.X.o.X.o.", "................", 0.0f },
            { "90s Keys",      "synco",     16, "X..X..X...X..X..", "X.....X.........", "................", 0.54f } } },
        { "Gospel", {
            { "Sunday",        "shout",     16, "X.xXx.xXX.xXx.xX", "X.X.X.X.X.X.X.X.", "................", 0.6f },
            { "Church Walk",   "walk-up",   16, "X---x---X---x---", "X...5...o...5...", "................", 0.0f },
            { "Hymn",          "legato",    16, "X-------X-------", "X-------X-------", "................", 0.0f },
            { "Praise",        "16ths",     16, "xxXxxxXxxxXxxxXx", "X...X...X...X...", "................", 0.0f },
            { "Organ Pulse",   "swell",     16, "X---x---X---x---", "X---------------", "................", 0.0f } } },
        { "Jazz", {
            { "Comping",       "swing",     16, "..X...x..X....x.", "X...5...X...5...", "................", 0.62f },
            { "Bossa",         "2-feel",    16, "X..X..X...X..X..", "X.....5.X.....5.", "................", 0.0f },
            { "Ballad Voices", "rubato",    16, "X---------------", "X---------------", "....1...2...3...", 0.0f },
            { "Stride",        "oom-pah",   16, "....X.......X...", "X.......5.......", "................", 0.6f },
            { "Walking LH",    "4-feel",    16, "..x.....x.......", "X...5...o...5...", "................", 0.62f } } },
        { "Latin", {
            { "Montuno",       "2-3 clave", 16, "..X.X..X.X.X..X.", "X.....5.....X...", "................", 0.0f },
            { "Bachata",       "arpeggio",  16, "................", "X.......X.......", "0123210101232101", 0.0f },
            { "Reggaeton",     "dembow",    16, "X..x..x.X..x..x.", "X.......X.......", "................", 0.0f },
            { "Salsa",         "tumbao",    16, ".X.X.X..X.X.X.X.", "...X..X....X..X.", "................", 0.0f },
            { "Cha-cha",       "stabs",     16, "X...X...X.X.X...", "X.......5.......", "................", 0.0f } } },
        { "Classical", {
            { "Alberti",       "16ths",     16, "................", "X-------X-------", "0212021202120212", 0.0f },
            { "Nocturne",      "wide arp",  12, "............",     "X...........",     "012343210123",     0.0f },
            { "Chorale",       "block",     16, "X---X---X---X---", "X---X---X---X---", "................", 0.0f },
            { "Waltz",         "3/4",       12, "....X...X...",     "X...........",     "............",     0.0f, { 3, 4 } },
            { "Etude",         "runs",      16, "................", "X.......X.......", "0123432101234321", 0.0f } } },
        { "Cinematic", {
            { "Pulse",         "8ths",      16, "x.x.x.x.x.x.x.x.", "X---------------", "................", 0.0f },
            { "Ostinato",      "16ths",     16, "................", "X---------------", "0202130202021302", 0.0f },
            { "Swell",         "pads",      16, "X---------------", "X---------------", "................", 0.0f },
            { "Heartbeat",     "2-step",    16, "X..x............", "X..x............", "................", 0.0f },
            { "Rise",          "build",     16, "x...x...x.x.xxxx", "X---------------", "................", 0.0f } } },
        { "Lo-fi", {
            { "Dusty",         "lazy",      16, "X.......x..x....", "X.......X.......", "................", 0.6f },
            { "Late Night",    "7ths",      16, "X---------x-----", "X.......5.......", "......3.....2...", 0.58f },
            { "Tape Keys",     "wobble",    16, "X...x.....x.....", "X...............", "................", 0.6f },
            { "Study",         "sparse",    16, "X...............", "X.......X.......", "........2...1...", 0.56f },
            { "Rain",          "arp",       16, "................", "X---------------", "0.1.2.3.2.1.3.2.", 0.55f } } },
        { "House", {
            { "Piano House",   "offbeat",   16, "..X...X...X...X.", "X...X...X...X...", "................", 0.0f },
            { "Garage",        "2-step",    16, "X..x..X...x..x..", "X.....X...X.....", "................", 0.57f },
            { "Deep",          "stabs",     16, "...X.....X....X.", "X.......X.......", "................", 0.54f },
            { "Disco",         "octaves",   16, "..x...x...x...x.", "XoXoXoXoXoXoXoXo", "................", 0.0f },
            { "Afro",          "perc",      16, "X..x..x...x..x..", "X.....X.........", "................", 0.0f } } },
        { "Afro \xc2\xb7 Amapiano", {
            { "Log Drum Keys", "synco",     16, "X..x...x..x.x...", "X......X..X.....", "................", 0.55f },
            { "Afrobeats",     "bounce",    16, "..X..X..X..X..X.", "X..X....X..X....", "................", 0.56f },
            { "Highlife",      "picking",   16, "................", "X.......X.......", "0.2.1.3.0.2.1.3.", 0.0f },
            { "Amapiano",      "chords",    16, "X-----x-----X---", "X......X..X.....", "................", 0.55f },
            { "Kwaito",        "stabs",     16, "..X...X...X...X.", "X...X...X...X...", "................", 0.0f } } },
    }};
    return table;
}

PatternSelection selectPattern (float rawStyle, float rawPattern)
{
    // The table is never modified, so this reference can be taken without locking.
    const auto& genres = getStyleTable().genres;
    PatternSelection selection;
    // The cast truncates toward zero, then the index is clamped to the table: with ten genres, 2.9
    // gives 2, -0.7 gives 0 and 12.0 gives 9. This relies on the table holding at least one genre;
    // otherwise the upper bound would fall below the lower one.
    selection.genre = std::clamp (static_cast<int> (rawStyle), 0, static_cast<int> (genres.size()) - 1);

    // Truncation toward zero again, so 3.7 selects index 3 and -0.2 selects index 0, the first
    // pattern, rather than switching the accompaniment off.
    const int p = static_cast<int> (rawPattern);
    const auto& patterns = genres[(size_t) selection.genre].patterns;
    // An index equal to or above noPattern, a negative index, or one beyond this genre's list all
    // leave the selection as default-constructed: patternActive false and pattern null. For
    // example, 5.0 turns the accompaniment off.
    if (p >= 0 && p < noPattern && p < static_cast<int> (patterns.size()))
    {
        selection.patternActive = true;
        // The pointer refers into the static table's vector, which is never resized after it is
        // built, so callers may keep it across blocks.
        selection.pattern = &patterns[(size_t) p];
    }
    // The genre is filled in even when no pattern is active, so callers can still read which genre
    // is selected.
    return selection;
}

} // namespace tessarel
