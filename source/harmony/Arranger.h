#pragma once

#include "harmony/StyleTable.h"

#include <cstdint>

namespace tessarel
{

// The band's song form: which section (intro, fill, ending) plays now, which one waits for
// the next bar line, and when each hands over. It keeps no time of its own: the instrument
// tells it the bar lines as its clock crosses them, and asks it what to play.
//
// The rules a player relies on:
// - a fill asked for while the pattern plays replaces the rest of the current bar at once
//   and hands back to the pattern at the next bar line; asked for during another section, it
//   waits for the next bar line and plays a whole bar; with the band silent it does nothing;
// - an intro or an ending asked for while the band plays starts at the next bar line; with
//   the band silent it starts the bar at once on the instrument's own clock, and waits for
//   the host's next bar line while a host plays;
// - a section asked for while another waits takes its place;
// - an intro or a fill hands over to the pattern at its last bar line; an ending stops the
//   band there.
class Arranger
{
public:
    static constexpr int none = -1;

    // What the instrument has to do after a request or a bar line.
    struct Outcome
    {
        bool startBarNow = false;  // a section starts the bar here: restart the own clock
        bool needsChord = false;   // a section starts: the band needs a chord to play
        bool stopBand = false;     // an ending has played out: the band stops
        bool handedOver = false;   // an intro or a fill has played out: the pattern (if any) goes on
        int started = none;        // the section that started here (a Section), for the take's marker
    };

    // A section is asked for. `bandPlaying`: the band is playing a pattern or a section now;
    // `ownClock`: no host bar grid rules the time; `bar`: the number of the bar the clock is
    // in (bar lines are numbered by the bar they open).
    Outcome ask (Section section, const StyleGenre& genre, bool bandPlaying, bool ownClock, int64_t bar);

    // The clock has reached the line that opens bar `bar`.
    Outcome barLine (int64_t bar);

    // The pattern card changed under a playing band: a fill carries it to the next bar line,
    // where the new card takes over. Nothing happens while a section plays or waits.
    Outcome cardChanged (const StyleGenre& genre, int64_t bar);

    // Everything stops: a panic, a bypass, a host that stops, the band falling silent.
    void clear() noexcept;

    // A section plays or waits: the instrument must tell the bar lines.
    bool isActive() const noexcept { return playing != none || queued != none; }
    bool isPlaying() const noexcept { return playing != none; }
    int playingSection() const noexcept { return playing; }
    int queuedSection() const noexcept { return queued; }

    // What the band plays now: the section, else the pattern when there is a chord to play.
    const StylePattern* source (const StylePattern* pattern, bool hasChord) const noexcept
    {
        // A band that waits for its first section plays nothing until the bar line.
        if (! hasChord || waitingToStart)
            return nullptr;
        return playing != none ? sectionPattern : pattern;
    }

    // The index into the section's lines of step n of the bar: a section longer than a bar
    // reads on into its next bar.
    int sectionStep (int n) const noexcept;

private:
    Outcome start (Section section, const StylePattern& pattern, int64_t bar);

    int playing = none, queued = none;
    const StylePattern* sectionPattern = nullptr;
    const StylePattern* queuedPattern = nullptr;
    int64_t startBar = 0;  // the bar the playing section started in
    int barsDone = 0;      // whole bars of it played
    bool waitingToStart = false;  // the band was silent when the queued section was asked for
};

} // namespace tessarel
