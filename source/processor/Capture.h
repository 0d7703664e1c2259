#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessarel
{

// One message the engine played, with when it happened: seconds since the instrument
// started, and where a playing host's song was at that moment.
struct CapturedEvent
{
    double seconds = 0.0;
    double hostPpq = std::numeric_limits<double>::quiet_NaN();      // quarter notes; NaN without a playing host
    double hostBarStart = std::numeric_limits<double>::quiet_NaN(); // quarter note where that bar began
    double hostBpm = 120.0;
    int8_t timeSigNumerator = 4, timeSigDenominator = 4;
    uint8_t size = 0;
    std::array<uint8_t, 3> bytes {};

    bool hasHostPosition() const { return std::isfinite (hostPpq); }
};

// The audio thread's side of the capture: a fixed ring of events that the message thread
// empties. When it is full (nobody emptied it for a long while) new events are dropped.
class CaptureQueue
{
public:
    static constexpr int capacity = 4096;  // emptied every tenth of a second: far more than any hands play

    bool push (const CapturedEvent& event) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 < 1)
            return false;
        slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    template <typename Fn>
    void drain (Fn&& take)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            take (slots[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            take (slots[(size_t) (scope.startIndex2 + i)]);
    }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<CapturedEvent, capacity> slots {};
};

// The most recent take: everything played since the last pause of eight seconds or more
// with no key down, at most the last ten minutes of it. Lives on the message thread.
class CaptureTake
{
public:
    static constexpr double pauseSeconds = 8.0;
    static constexpr double longestSeconds = 600.0;
    static constexpr int ticksPerQuarter = 960;

    void add (const CapturedEvent& event);
    void clear();

    bool hasNotes() const noexcept { return noteOns > 0; }
    const std::vector<CapturedEvent>& getEvents() const noexcept { return events; }

    // The take as a Standard MIDI File (type 1, one track, 960 ticks a quarter note). Timed
    // on a playing host's tempo and bar grid when the take began with the host playing,
    // else at 120 bpm in 4/4 with bar 1 at the take's first event.
    juce::MidiFile toMidiFile() const;
    bool writeTo (const juce::File& file) const;

private:
    void dropOlderThan (double seconds);

    std::vector<CapturedEvent> events;
    int noteOns = 0;
    std::array<bool, 16 * 128> keyDown {};
    int keysDown = 0;
    double quietSince = -1.0e300;  // when the last key went up
    uint8_t pedal = 0;             // controller 64 as last seen, channel of no matter
};

// Writes a MIDI file through a temporary file beside the target, which replaces the target
// only once everything is written: nothing is ever left half-written.
bool writeMidiFile (const juce::MidiFile& midi, const juce::File& file);

} // namespace tessarel
