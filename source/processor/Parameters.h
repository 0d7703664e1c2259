#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The raw value pointers, looked up once so the audio thread never searches by name.
struct ParameterValues
{
    explicit ParameterValues (juce::AudioProcessorValueTreeState& state);

    std::atomic<float>* volume;
    std::atomic<float>* reverb;
    std::atomic<float>* tone;
    std::atomic<float>* humanize;
    std::atomic<float>* style;
    std::atomic<float>* pattern;
    std::atomic<float>* notes;
    std::atomic<float>* sustain;
    std::atomic<float>* key;
    std::atomic<float>* minor;
    std::atomic<float>* voicing;

    // Booleans are on above 0.5; integers and the choice are truncated toward zero.
    static bool isOn (const std::atomic<float>* v) { return get (v) > 0.5f; }
    static int asInt (const std::atomic<float>* v) { return static_cast<int> (get (v)); }

    // The framework clamps what a host automates into the range, except a value that is
    // not a number, which it stores as it comes; that reads as the bottom of the range
    // (every parameter here starts at 0) rather than poisoning velocities and gains.
    static float get (const std::atomic<float>* v)
    {
        const float value = v->load (std::memory_order_relaxed);
        return std::isnan (value) ? 0.0f : value;
    }
};

} // namespace tessarel
