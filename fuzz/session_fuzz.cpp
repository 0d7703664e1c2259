// Arbitrary bytes as a whole session (the format is in tests/SessionScript.h): keys on
// channel 1 and on others, the strip keys and colour keys in either mode, the window's strip
// clicks, every parameter, the pedals and panics on any channel, a host that plays, stops,
// jumps, loops and changes tempo, bypasses, resets, prepares again at another rate, saves
// and restores the state mid-stream and switches to offline rendering. Every block must be
// finite and bounded; at the end every key, pedal and click is let go and the session is
// judged as a whole (tests/SessionOracle.h): silence, nothing held, the latched colour, a
// well-formed MIDI output, and takes that read back clean and open with the piano's pedals.

#include "FuzzSupport.h"
#include "SessionScript.h"
#include "testing/SyntheticPiano.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const std::shared_ptr<orevan::Library>& piano()
{
    static const auto library = tessarel::SyntheticPiano().lasting (0.25).make();
    return library;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The message manager stays up until the process ends (see state_fuzz.cpp).
    juce::initialiseJuce_GUI();
    piano();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto faults = tessarel::session::playSession (piano(), data, size);
    if (! faults.empty())
    {
        std::fprintf (stderr, "session fuzz: %s\n", faults.front().c_str());
        std::abort();
    }
    tessarel::fuzzing::drainMessages();
    return 0;
}
