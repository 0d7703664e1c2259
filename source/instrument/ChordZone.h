#pragma once

#include "harmony/ChordRecogniser.h"

#include <array>
#include <cstdint>

namespace tessarel
{

// The keys held in the chord zone, and when the chord they make is read. A hand never
// lands all its fingers on one sample: keys that come within the settling time of the first
// one refine one chord instead of striking a chord per key, and so do keys let go and
// taken again in a legato change. The chord is read when the time is up, on the sample it
// is due, from the keys down at that moment.
class ChordZone
{
public:
    static constexpr double settleSeconds = 0.03;

    // A key of the zone pressed or let go at a sample of the block (on any channel: a key
    // down on two channels stays down until both let go).
    void press (int note, int samplePos, double sampleRate) noexcept
    {
        if (note < 0 || note >= 128)
            return;
        if (down[(size_t) note] < 255)
            ++down[(size_t) note];
        keys.add (note);
        moved (samplePos, sampleRate);
    }
    void release (int note, int samplePos, double sampleRate) noexcept
    {
        if (note < 0 || note >= 128 || down[(size_t) note] == 0)
            return;
        if (--down[(size_t) note] == 0)
            keys.remove (note);
        moved (samplePos, sampleRate);
    }

    // The sample of this block where the chord is due, or -1 when nothing waits.
    int dueAt() const noexcept { return due; }
    bool isDueBy (int samplePos) const noexcept { return due >= 0 && due <= samplePos; }
    // Reads the keys down now; nothing waits any more.
    FingeredChord settle() noexcept
    {
        due = -1;
        return recogniseChord (keys);
    }
    bool anyDown() const noexcept { return ! keys.empty(); }
    const KeySet& heldKeys() const noexcept { return keys; }

    // After a block of numSamples: a chord due later is due that much earlier in the next.
    void endBlock (int numSamples) noexcept
    {
        if (due >= 0)
            due = due > numSamples ? due - numSamples : 0;
    }

    // Every key forgotten (a panic, a bypass): their releases, should they come, find nothing.
    void clear() noexcept
    {
        down = {};
        keys.clear();
        due = -1;
    }

private:
    void moved (int samplePos, double sampleRate) noexcept
    {
        if (due < 0)
            due = samplePos + (int) (settleSeconds * sampleRate + 0.5);
    }

    std::array<uint8_t, 128> down {};
    KeySet keys;
    int due = -1;
};

} // namespace tessarel
