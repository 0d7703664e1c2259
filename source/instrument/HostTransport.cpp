#include "instrument/HostTransport.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{
namespace
{
    // Host values past these are garbage, and the step clock could not honour them: above
    // 1000 bpm the steps of a block crowd out its event list, and far enough out in the
    // song a step's length vanishes below the precision of the position, so the clock
    // could never step past it. (1e8 quarter notes are over 200 days at 300 bpm.)
    constexpr double fastestHostTempo = 1000.0;
    constexpr double farthestHostPosition = 1.0e8;
} // namespace

HostTransport readTransport (juce::AudioPlayHead* playHead)
{
    HostTransport transport;
    if (playHead == nullptr)
        return transport;

    if (const auto position = playHead->getPosition())
    {
        // A tempo of zero, below zero or not a number would stop or reverse the clock:
        // such a host tempo is ignored like a missing one.
        if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
            transport.bpm = std::min (*bpm, fastestHostTempo);

        transport.playing = position->getIsPlaying();
        if (const auto ppq = position->getPpqPosition(); ppq && std::abs (*ppq) < farthestHostPosition)
        {
            transport.hasPpq = true;
            transport.ppq = *ppq;
        }
        if (const auto bar = position->getPpqPositionOfLastBarStart(); bar && std::abs (*bar) < farthestHostPosition)
            transport.barStart = *bar;
        if (const auto signature = position->getTimeSignature();
            signature && signature->numerator >= 1 && signature->numerator <= 64 && signature->denominator >= 1
            && signature->denominator <= 64)
        {
            transport.timeSigNumerator = signature->numerator;
            transport.timeSigDenominator = signature->denominator;
        }
    }
    return transport;
}

HostTransport withOwnTempo (HostTransport transport, float ownTempo) noexcept
{
    if (! transport.isFollowable())
        transport.bpm = std::isfinite (ownTempo) ? std::clamp ((double) ownTempo, slowestOwnTempo, fastestOwnTempo) : 120.0;
    return transport;
}

} // namespace tessarel
