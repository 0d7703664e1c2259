#include "instrument/BandLeader.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{

double BandLeader::positionAt (const Block& block, int samplePos) const noexcept
{
    // The own clock has run up to block.clockReached, where its position stands.
    const auto& b = block.clockBlock;
    return b.followingHost ? b.startPpq + samplePos * b.beatsPerSample : clock.ownPpq;
}

int64_t BandLeader::barAt (const Block& block, double ppq) const noexcept
{
    // A bar line within half a sample ahead counts as reached, as a step's start does.
    const double tolerance = StepClock::halfSample * block.clockBlock.beatsPerSample;
    return (int64_t) std::floor ((ppq + tolerance) / beatsPerBar);
}

bool BandLeader::bandPlaying (const Block& block) const noexcept
{
    return performer.hasChord() && (block.selection.patternActive || arranger.isPlaying());
}

void BandLeader::prepareContext (Block& block) const noexcept
{
    block.context.patternActive = block.selection.patternActive || arranger.isActive();
    block.context.hold = block.hold;
    block.context.keepBar = arranger.isActive() || (block.hold && bandPlaying (block));
}

void BandLeader::clear() noexcept
{
    arranger.clear();
    readSwitchesAfresh = true;
    startCount = 0;
    publish();
}

void BandLeader::publish() noexcept
{
    status.setSections (arranger.playingSection(), arranger.queuedSection());
}

void BandLeader::stopBand (Block& block, int samplePos)
{
    performer.stopBand (block.context.midi, samplePos);
    status.setCurrentStep (-1);
    status.setActiveStrip (performer.getActiveStrip());
}

void BandLeader::follow (Block& block, const Arranger::Outcome& outcome, int samplePos)
{
    if (outcome.stopBand)
        stopBand (block, samplePos);
    else if (outcome.handedOver && (! block.selection.patternActive || (performer.heldByMemory() && ! block.hold)))
        // No pattern to hand over to, or no chord left to play it on: the band falls silent.
        stopBand (block, samplePos);

    if (outcome.startBarNow)
    {
        clock.restart (false);
        lastBar = noBar;
    }
    if (outcome.needsChord && ! performer.hasChord())
    {
        prepareContext (block);
        performer.takeTonicForSection (block.context);
        status.setActiveStrip (performer.getActiveStrip());
    }
    if (outcome.started != Arranger::none && startCount < mostStartsPerBlock)
        starts[(size_t) startCount++] = { (Section) outcome.started, samplePos };
    publish();
}

void BandLeader::beginBlock (Block& block, const ParameterSnapshot& params)
{
    startCount = 0;

    // "Hold" went off: a chord no hand holds is let go, unless a section still carries it.
    if (! block.hold && performer.heldByMemory() && ! arranger.isActive())
    {
        performer.forgetMemory (block.context.midi, 0);
        status.setCurrentStep (-1);
        status.setActiveStrip (performer.getActiveStrip());
    }

    // A new card under a playing band: a fill carries it to the bar line.
    const auto* pattern = block.selection.pattern;
    if (pattern != nullptr && lastPattern != nullptr && pattern != lastPattern && performer.hasChord()
        && ! arranger.isActive())
    {
        const auto& genre = getStyleTable().genres[(size_t) block.selection.genre];
        lastBar = noBar;
        follow (block, arranger.cardChanged (genre, barAt (block, positionAt (block, 0))), 0);
    }
    lastPattern = block.selection.patternActive ? pattern : nullptr;

    // The host's switches ask on their way on; after a restored state or a panic they are
    // read as they stand, so a switch saved on asks for nothing.
    const Param switches[] { Param::intro, Param::fill, Param::ending };
    for (int i = 0; i < numSections; ++i)
    {
        const bool on = params.isOn (switches[i]);
        if (on && ! switchesOn[(size_t) i] && ! readSwitchesAfresh)
            ask (block, (Section) i, 0);
        switchesOn[(size_t) i] = on;
    }
    readSwitchesAfresh = false;

    if (const int request = windowRequest.exchange (Arranger::none, std::memory_order_acq_rel);
        request >= 0 && request < numSections)
        ask (block, (Section) request, 0);
}

void BandLeader::ask (Block& block, Section section, int samplePos)
{
    const auto& genre = getStyleTable().genres[(size_t) block.selection.genre];
    const bool wasActive = arranger.isActive();
    const auto outcome = arranger.ask (section, genre, bandPlaying (block), ! block.clockBlock.followingHost,
                                       barAt (block, positionAt (block, samplePos)));
    if (! wasActive)
        lastBar = noBar;
    follow (block, outcome, samplePos);
}

void BandLeader::runClockUntil (Block& block, int spanEnd)
{
    const auto runTo = [&] (int to)
    {
        const auto* pattern = arranger.source (block.selection.patternActive ? block.selection.pattern : nullptr,
                                               performer.hasChord());
        const auto* section = arranger.isPlaying() ? pattern : nullptr;
        clock.runSpan (block.clockBlock, block.clockReached, to, pattern, [&] (int stepIndex, int offset)
        {
            const int n = section != nullptr ? arranger.sectionStep (stepIndex) : stepIndex;
            performer.performStep (block.context.midi, *pattern, n, block.context.humanize, offset);
            status.setCurrentStep (stepIndex);
        });
        block.clockReached = to;
    };

    // While a section plays or waits, the clock stops at every bar line, where sections
    // start, end and hand over: the step on the line plays from what is in force after it.
    const double bps = block.clockBlock.beatsPerSample;
    while (arranger.isActive() && bps > 0.0 && block.clockReached < spanEnd)
    {
        const double here = positionAt (block, block.clockReached);
        const double tolerance = StepClock::halfSample * bps;
        auto line = (int64_t) std::floor ((here - tolerance) / beatsPerBar) + 1;
        if (line == lastBar)
            ++line;
        const double ahead = ((double) line * beatsPerBar - here) / bps;
        const double at = block.clockReached + std::floor (std::max (ahead, 0.0) + StepClock::halfSample);
        if (at >= spanEnd)
            break;
        runTo ((int) at);
        lastBar = line;
        follow (block, arranger.barLine (line), (int) at);
    }
    runTo (std::max (spanEnd, block.clockReached));
}

} // namespace tessarel
