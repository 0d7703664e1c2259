#pragma once

#include "host/OfflineHost.h"
#include "testing/SyntheticPiano.h"

#include <vector>

namespace tessarel::testing
{

inline std::vector<uint8_t> noteOn (int note, int velocity = 100, int channel = 1)
{
    return { (uint8_t) (0x90 | (channel - 1)), (uint8_t) note, (uint8_t) velocity };
}
inline std::vector<uint8_t> noteOff (int note, int channel = 1)
{
    return { (uint8_t) (0x80 | (channel - 1)), (uint8_t) note, 0 };
}

namespace detail
{
    // Built before the host that drives it.
    struct OwnProcessor
    {
        TessarelProcessor owned { TessarelProcessor::Options::withoutSamples() };
    };
} // namespace detail

// A processor of its own, without the recorded piano, driven through the offline host.
class ProcessorHarness : private detail::OwnProcessor, public OfflineHost
{
public:
    explicit ProcessorHarness (double rate = 48000.0, int maxBlock = 512) : OfflineHost (owned, rate, maxBlock) {}

    // A silent engine on an empty library, installed the way the loader installs the piano.
    void installEngine() { processor.installLibrary (std::make_shared<orevan::Library> (juce::File())); }

    float get (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    std::vector<TimedMessage> noteOns() const
    {
        std::vector<TimedMessage> result;
        for (const auto& e : events)
            if (e.isNoteOn())
                result.push_back (e);
        return result;
    }
};

} // namespace tessarel::testing
