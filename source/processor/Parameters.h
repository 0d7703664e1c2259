#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

namespace tessarel
{

// Parameter identifiers; the eleven parameters in host index order.
namespace ParamIDs
{
    inline constexpr const char* volume = "volume";
    inline constexpr const char* reverb = "reverb";
    inline constexpr const char* tone = "tone";
    inline constexpr const char* humanize = "humanize";
    inline constexpr const char* style = "style";
    inline constexpr const char* pattern = "pattern";
    inline constexpr const char* notes = "notes";
    inline constexpr const char* sustain = "sustain";
    inline constexpr const char* key = "key";
    inline constexpr const char* minor = "minor";
    inline constexpr const char* voicing = "voicing";
} // namespace ParamIDs

// Host index of each parameter; the table below lists them in this order.
enum class Param
{
    volume, reverb, tone, humanize, style, pattern, notes, sustain, key, minor, voicing
};
constexpr int numParameters = 11;

// One row of the parameter table: everything a host, the state and the window know about a
// parameter. A stepped parameter with labels is a named choice: hosts show its values by
// name, and its raw value is the label's index, the same number an integer would hold.
struct ParameterInfo
{
    enum class Kind { continuous, stepped, toggle };

    Param param;
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, defaultValue;
    juce::StringArray labels;  // stepped only: one per value from minimum to maximum
};

// The table, built once (the genre names come from the style table).
const std::array<ParameterInfo, numParameters>& parameterTable();
const ParameterInfo& parameterInfo (Param param);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The raw value pointers, looked up once so the audio thread never searches by name.
class ParameterValues
{
public:
    explicit ParameterValues (juce::AudioProcessorValueTreeState& state);

    float get (Param p) const { return read (values[index (p)]); }
    // Booleans are on above 0.5; integers and the choice are truncated toward zero.
    bool isOn (Param p) const { return get (p) > 0.5f; }
    int asInt (Param p) const { return static_cast<int> (get (p)); }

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
