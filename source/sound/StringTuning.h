#pragma once

#include "sound/Library.h"

#include <array>
#include <memory>

namespace tessarel
{

// Where the partials of each of the 88 strings lie, as the recordings sound them: each
// recorded note's partials are found in its spectrum (a real string's partials run a little
// sharp of whole multiples, and every note of the recorded grand has its own stretch), and a
// key played from a neighbouring recording is that recording transposed, so its partials are
// the recording's moved by the same interval. Where a partial cannot be found (too weak, or
// a recording too short to measure) it is placed where the ones below it point.
class StringTuning
{
public:
    static constexpr int lowestKey = 21;   // A0
    static constexpr int highestKey = 108; // C8
    static constexpr int numStrings = highestKey - lowestKey + 1;
    static constexpr int maxPartials = 12;

    struct Partials
    {
        int count = 0;
        std::array<float, maxPartials> hz {};
    };

    // Measured from `set` (the loudest layer: the clearest partials); a null or empty set
    // gives equal temperament with whole-number partials.
    explicit StringTuning (const orevan::SampleSet* set);

    // One measurement per set for the life of the tuning, shared by every engine on it.
    static std::shared_ptr<const StringTuning> of (const orevan::SampleSet* set);

    // The string of a key from lowestKey to highestKey.
    const Partials& partialsOf (int key) const noexcept { return strings[(size_t) (key - lowestKey)]; }

    // The first `count` partials of one recording, in Hz at its own pitch, searched for near
    // where an ideal string of that key would put them. Exposed for tests.
    static Partials measure (const orevan::NoteSample& recording, int count);

    static float equalTempered (int key) noexcept;

private:
    std::array<Partials, numStrings> strings;
};

} // namespace tessarel
