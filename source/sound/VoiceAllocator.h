#pragma once

#include "sound/Voice.h"

#include <cstdint>

namespace tessarel
{

// Hands out the voices of one pool: up to `maxSounding` notes at once, the rest of the slots
// kept for notes that were stolen to fade out in. A note beyond the limit steals the voice
// quietest now (its envelope, or the level it is rising to while in its attack, times its
// take's loudness where it plays), the oldest among equals, never one started in the current
// block: those have not sounded yet, so a chord struck on one sample keeps all its notes.
// The stolen note fades out over stealFadeSeconds in a spare slot.
//
// It works on slots it does not own (the engine's, or a test's), and needs nothing but the
// voices themselves. Audio thread; no allocation.
class VoiceAllocator
{
public:
    static constexpr double stealFadeSeconds = 0.005;

    VoiceAllocator (Voice* slots, int numSlots, int maxSounding) noexcept;

    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    // A new block begins: notes started from now are spared until the next one.
    void startBlock() noexcept { ++block; }

    // A voice for a note starting now, begun for it (see Voice::begin), stealing one if the
    // pool is full. The caller gives it its take and attack.
    Voice& take (int note, float velocity) noexcept;

    // The voice that would be stolen now if the pool were full; null when none sounds.
    Voice* chooseVictim() const noexcept;

    int countSounding() const noexcept;
    bool anyActive() const noexcept;
    uint32_t currentBlock() const noexcept { return block; }

private:
    Voice* freeSlot() const noexcept;

    Voice* const slots;
    const int numSlots;
    const int maxSounding;
    double sampleRate = 48000.0;
    uint32_t block = 0;    // counts blocks, so a steal can spare the notes of this one
    uint64_t serial = 0;   // counts notes, so a steal can find the oldest
};

} // namespace tessarel
