#pragma once

#include "sound/Library.h"
#include "sound/Voice.h"
#include "sound/VoiceAllocator.h"

#include <array>

namespace tessarel
{

// The thump and felt of a damper meeting its string: each time a damper falls, the key's
// release take plays once, as loud as the note was struck and faded as far as the note
// has faded. They have a pool of their own (maxSounding at once, and spare slots for the
// ones stolen to fade in), so a release sound never takes a note's voice. Audio thread.
class ReleaseSounds
{
public:
    static constexpr int maxSounding = 16;
    using Slots = std::array<Voice, maxSounding + 8>;
    static constexpr int numSlots = (int) std::tuple_size<Slots>::value;

    // A key held one second at any velocity: its release sound peaks this far below the
    // note's attack peak. Shorter notes release louder (up to 6 dB), longer ones quieter,
    // following the note's own decay.
    static constexpr float belowAttackDb = -25.0f;

    // `takes`: the release recordings, one per key or a few keys; null plays none.
    explicit ReleaseSounds (const orevan::SampleSet* takes) noexcept : releaseSet (takes) {}

    // Everything sounding stops: its steps and attacks were worked out for the old rate.
    void setSampleRate (double rate) noexcept;
    void startBlock() noexcept { allocator.startBlock(); }

    // Sounds a release for every damper fall on these notes not yet answered.
    void answerDamperFalls (Voices& notes) noexcept;
    // All sound off: every release sound fades over about `seconds`.
    void cutAll (float seconds) noexcept;
    // Every release sound stops on this sample.
    void silenceAll() noexcept;

    Voice& operator[] (int index) noexcept { return voices[(size_t) index]; }
    const Voice& operator[] (int index) const noexcept { return voices[(size_t) index]; }
    bool anyActive() const noexcept { return allocator.anyActive(); }
    int countSounding() const noexcept { return allocator.countSounding(); }

private:
    void start (const Voice& note) noexcept;

    const orevan::SampleSet* const releaseSet;
    double sampleRate = 48000.0;
    Slots voices {};
    VoiceAllocator allocator { voices.data(), numSlots, maxSounding };

    JUCE_DECLARE_NON_COPYABLE (ReleaseSounds)
};

} // namespace tessarel
