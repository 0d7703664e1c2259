#pragma once

#include "harmony/StyleTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

namespace tessarel
{

// Every parameter, declared once, in host index order: identifier (also its enum name), the
// name hosts show, its kind, its default, and for a stepped parameter the function that names
// its values. Continuous parameters and toggles run from 0 to 1; a stepped one from 0 to its
// last label. A new parameter is a new line here and nothing else in this file.
//
//   X (identifier, name, kind, default, labels)
#define TESSAREL_PARAMETERS(X)                                               \
    X (volume,   "Volume",     continuous, 0.8f,               noLabels)    \
    X (reverb,   "Reverb",     continuous, 0.22f,              noLabels)    \
    X (tone,     "Tone",       continuous, 0.64f,              noLabels)    \
    X (humanize, "Humanize",   continuous, 0.25f,              noLabels)    \
    X (style,    "Style",      stepped,    0.0f,               genreNames)  \
    X (pattern,  "Pattern",    stepped,    (float) noPattern,  patternNames)\
    X (notes,    "Notes mode", toggle,     0.0f,               noLabels)    \
    X (sustain,  "Sustain",    toggle,     1.0f,               noLabels)    \
    X (key,      "Key",        stepped,    0.0f,               keyNames)    \
    X (minor,    "Minor",      toggle,     0.0f,               noLabels)    \
    X (voicing,  "Voicing",    stepped,    0.0f,               voicingNames)\
    X (colour,   "Colour",     stepped,    0.0f,               colourNames)

// Host index of each parameter.
enum class Param
{
#define TESSAREL_PARAMETER_ENUM(identifier, name, kind, defaultValue, labels) identifier,
    TESSAREL_PARAMETERS (TESSAREL_PARAMETER_ENUM)
#undef TESSAREL_PARAMETER_ENUM
};

#define TESSAREL_PARAMETER_COUNT(identifier, name, kind, defaultValue, labels) +1
constexpr int numParameters = 0 TESSAREL_PARAMETERS (TESSAREL_PARAMETER_COUNT);
#undef TESSAREL_PARAMETER_COUNT

// Parameter identifiers, as hosts and the saved state know them.
namespace ParamIDs
{
#define TESSAREL_PARAMETER_ID(identifier, name, kind, defaultValue, labels) \
    inline constexpr const char* identifier = #identifier;
    TESSAREL_PARAMETERS (TESSAREL_PARAMETER_ID)
#undef TESSAREL_PARAMETER_ID
} // namespace ParamIDs

// Everything a host, the state and the window know about one parameter. A stepped parameter
// with labels is a named choice: hosts show its values by name, and its raw value is the
// label's index, the same number an integer would hold.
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

// The declarations above as a table, built once (the genre names come from the style table).
const std::array<ParameterInfo, numParameters>& parameterTable();
const ParameterInfo& parameterInfo (Param param);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Every parameter's raw value, read once at the start of a block, so the whole block plays
// one consistent setting however a host or the window moves them meanwhile.
class ParameterSnapshot
{
public:
    float get (Param p) const noexcept { return values[static_cast<size_t> (p)]; }
    // Booleans are on above 0.5; integers and the choice are truncated toward zero.
    bool isOn (Param p) const noexcept { return get (p) > 0.5f; }
    int asInt (Param p) const noexcept { return static_cast<int> (get (p)); }

    void set (Param p, float value) noexcept { values[static_cast<size_t> (p)] = value; }

private:
    std::array<float, numParameters> values {};
};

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
