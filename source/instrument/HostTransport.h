#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace tessarel
{

// The host's transport for one block, cleaned of values no clock could honour.
struct HostTransport
{
    double bpm = 120.0;
    bool playing = false;    // the play head says the transport runs
    bool hasPpq = false;     // …and where it is, in quarter notes
    double ppq = 0.0;
    double barStart = std::numeric_limits<double>::quiet_NaN();
    int timeSigNumerator = 4, timeSigDenominator = 4;

    // A playing host that says where it is: the clock follows its bar grid.
    bool isFollowable() const noexcept { return playing && hasPpq; }
};

// Reads a play head (none gives the own clock's defaults). A tempo that is missing, not a
// number, zero or below is ignored; one above 1000 bpm is held there; positions beyond 1e8
// quarter notes and time signatures outside 1..64 are treated as missing.
HostTransport readTransport (juce::AudioPlayHead* playHead);

// The slowest and fastest tempo of the instrument's own clock.
constexpr double slowestOwnTempo = 40.0, fastestOwnTempo = 240.0;

// The transport the clock runs by: a playing host's tempo rules; otherwise the own clock's
// tempo setting does (not a number reads as 120).
HostTransport withOwnTempo (HostTransport transport, float ownTempo) noexcept;

} // namespace tessarel
