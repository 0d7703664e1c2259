#pragma once

#include "instrument/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

namespace tessarel
{

// The parameter table bound to the framework's parameter classes: a float for each
// continuous one, a bool for each toggle, a named choice for each fixed list, and an integer
// over the whole reserve, named entry by entry, for each list that grows.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
// One row of the table as the framework parameter hosts see.
std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterInfo& info);

// The raw value pointers, looked up once so the audio thread never searches by name.
class ParameterValues
{
public:
    explicit ParameterValues (juce::AudioProcessorValueTreeState& state);

    float get (Param p) const { return read (values[index (p)]); }
    // Booleans are on above 0.5; integers and the choice are truncated toward zero.
    bool isOn (Param p) const { return get (p) > 0.5f; }
    int asInt (Param p) const { return static_cast<int> (get (p)); }

    ParameterSnapshot snapshot() const
    {
        ParameterSnapshot s;
        for (size_t i = 0; i < values.size(); ++i)
            s.set (static_cast<Param> (i), read (values[i]));
        return s;
    }

    // The framework clamps what a host automates into the range, except a value that is
    // not a number, which it stores as it comes; that reads as the bottom of the range
    // (every parameter here starts at 0) rather than poisoning velocities and gains.
    static float read (const std::atomic<float>* v)
    {
        const float value = v->load (std::memory_order_relaxed);
        return std::isnan (value) ? 0.0f : value;
    }

private:
    static size_t index (Param p) { return static_cast<size_t> (p); }

    std::array<std::atomic<float>*, numParameters> values {};
};

} // namespace tessarel
