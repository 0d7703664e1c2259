#include "harmony/Arranger.h"

#include <algorithm>
#include <utility>

namespace tessarel
{

Arranger::Outcome Arranger::start (Section section, const StylePattern& pattern, int64_t bar)
{
    Outcome outcome;
    playing = (int) section;
    sectionPattern = &pattern;
    startBar = bar;
    barsDone = 0;
    waitingToStart = false;
    outcome.needsChord = true;
    outcome.started = playing;
    return outcome;
}

Arranger::Outcome Arranger::ask (Section section, const StyleGenre& genre, bool bandPlaying, bool ownClock, int64_t bar)
{
    const auto& pattern = genre.section (section);

    if (section == Section::fill)
    {
        // Nothing to fill while the band is silent.
        if (! bandPlaying && playing == none)
            return {};
        if (playing == none)
        {
            queued = none;
            return start (section, pattern, bar);
        }
    }
    else if (! bandPlaying && playing == none && ownClock)
    {
        // The first bar of the song starts here: the own clock starts again from zero, in
        // bar 0.
        queued = none;
        auto outcome = start (section, pattern, 0);
        outcome.startBarNow = true;
        return outcome;
    }

    queued = (int) section;
    queuedPattern = &pattern;
    waitingToStart = waitingToStart || (! bandPlaying && playing == none);
    return {};
}

Arranger::Outcome Arranger::barLine (int64_t bar)
{
    Outcome outcome;
    if (playing != none && bar != startBar)
    {
        ++barsDone;
        if (barsDone >= std::max (sectionPattern->bars, 1))
        {
            (playing == (int) Section::ending ? outcome.stopBand : outcome.handedOver) = true;
            playing = none;
            sectionPattern = nullptr;
        }
    }
    // A fill has nothing to fill once an ending has stopped the band.
    if (outcome.stopBand && queued == (int) Section::fill)
        queued = none;
    // An intro or an ending cuts the section in progress short at this bar line; a fill
    // waits for its end.
    if (queued != none && (playing == none || queued != (int) Section::fill))
    {
        const auto next = (Section) std::exchange (queued, none);
        auto started = start (next, *queuedPattern, bar);
        started.stopBand = outcome.stopBand;
        started.handedOver = outcome.handedOver;
        outcome = started;
    }
    return outcome;
}

Arranger::Outcome Arranger::cardChanged (const StyleGenre& genre, int64_t bar)
{
    if (isActive())
        return {};
    return start (Section::fill, genre.section (Section::fill), bar);
}

void Arranger::clear() noexcept
{
    playing = queued = none;
    sectionPattern = queuedPattern = nullptr;
    barsDone = 0;
    waitingToStart = false;
}

int Arranger::sectionStep (int n) const noexcept
{
    if (sectionPattern == nullptr)
        return n;
    const int bars = std::max (sectionPattern->bars, 1);
    return std::min (barsDone, bars - 1) * sectionPattern->steps + n;
}

} // namespace tessarel
