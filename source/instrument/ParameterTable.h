#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

namespace tessarel
{

// Every parameter, declared once, in host index order (a new one goes at the end, so hosts
// keep their indices): identifier (also its enum name), the name hosts show, its kind, its
// default, for a stepped parameter the function that names its values, the state version it
// first appeared in, and the value a state saved before then loads with (the sound such a
// project had). A new parameter is a new line here and nothing else in this file: loading
// fills it in, so it needs no migration step.
//
//   X (identifier, name, kind, default, labels, since, before)
#define TESSAREL_PARAMETERS(X)                                                           \
    X (volume,   "Volume",     continuous, 0.8f,                noLabels,     1, 0.8f)    \
    X (reverb,   "Reverb",     continuous, 0.22f,               noLabels,     1, 0.22f)   \
    X (tone,     "Tone",       continuous, 0.64f,               noLabels,     1, 0.64f)   \
    X (humanize, "Humanize",   continuous, 0.25f,               noLabels,     1, 0.25f)   \
    X (style,    "Style",      growing,    0.0f,                genreNames,   1, 0.0f)    \
    X (pattern,  "Pattern",    growing,    (float) patternOff,  patternNames, 1, (float) patternOff)    \
    X (notes,    "Notes mode", toggle,     0.0f,                noLabels,     1, 0.0f)    \
    X (sustain,  "Sustain",    toggle,     1.0f,                noLabels,     1, 1.0f)    \
    X (key,      "Key",        stepped,    0.0f,                keyNames,     1, 0.0f)    \
    X (minor,    "Minor",      toggle,     0.0f,                noLabels,     1, 0.0f)    \
    X (voicing,  "Voicing",    stepped,    0.0f,                voicingNames, 1, 0.0f)    \
    X (colour,   "Colour",     growing,    0.0f,                colourNames,  3, 0.0f)    \
    X (chordInput, "Chords from", stepped, 0.0f,                chordInputNames, 5, 0.0f) \
    X (split,    "Split",      integer,    54.0f,               noLabels,     5, 54.0f) \
    X (hold,     "Hold",       toggle,     0.0f,                noLabels,     5, 0.0f)    \
    X (intro,    "Intro",      toggle,     0.0f,                noLabels,     5, 0.0f)    \
    X (fill,     "Fill",       toggle,     0.0f,                noLabels,     5, 0.0f)    \
    X (ending,   "Ending",     toggle,     0.0f,                noLabels,     5, 0.0f) \
    X (resonance, "Resonance", continuous, 0.5f,                noLabels,     5, 0.0f) \
    X (tempo,    "Tempo",      continuous, 120.0f,              noLabels,     5, 120.0f)

// Host index of each parameter.
enum class Param
{
#define TESSAREL_PARAMETER_ENUM(identifier, name, kind, defaultValue, labels, since, before) identifier,
    TESSAREL_PARAMETERS (TESSAREL_PARAMETER_ENUM)
#undef TESSAREL_PARAMETER_ENUM
};

#define TESSAREL_PARAMETER_COUNT(identifier, name, kind, defaultValue, labels, since, before) +1
constexpr int numParameters = 0 TESSAREL_PARAMETERS (TESSAREL_PARAMETER_COUNT);
#undef TESSAREL_PARAMETER_COUNT

// The newest state version a parameter appeared in.
#define TESSAREL_PARAMETER_SINCE(identifier, name, kind, defaultValue, labels, since, before) , since
constexpr int latestParameterVersion = std::max ({ 1 TESSAREL_PARAMETERS (TESSAREL_PARAMETER_SINCE) });
#undef TESSAREL_PARAMETER_SINCE

// Parameter identifiers, as hosts and the saved state know them.
namespace ParamIDs
{
#define TESSAREL_PARAMETER_ID(identifier, name, kind, defaultValue, labels, since, before) \
    inline constexpr const char* identifier = #identifier;
    TESSAREL_PARAMETERS (TESSAREL_PARAMETER_ID)
#undef TESSAREL_PARAMETER_ID
} // namespace ParamIDs

// A list that grows (genres, pattern cards, chord colours) is a stepped parameter over a
// fixed reserve of steps, so a host's saved automation, which it keeps as a fraction of the
// range, still selects the same entry after an entry is appended. Entries are only ever
// appended; a step past the last entry reads as the list's fallback (the last genre, Off, the
// plain chord). The pattern's Off sits on the top step, so cards can be appended under it.
constexpr int growingListSteps = 32;
constexpr int patternOff = growingListSteps - 1;

// Everything a host, the state and the window know about one parameter. A stepped parameter
// with labels is a named list: hosts show its values by name, and its raw value is the
// label's index.
struct ParameterInfo
{
    enum class Kind
    {
        continuous,
        toggle,
        stepped,  // a fixed list: one step per label
        growing,  // a list that grows: growingListSteps steps, the labels the entries so far
        integer   // a whole number over the range rangeOf gives it
    };

    Param param;
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, defaultValue;
    juce::StringArray labels;  // stepped and growing only: the entries, from raw value 0 up
    int since;                 // the state version it first appeared in
    float before;              // what a state from before `since` loads with

    bool isStepped() const noexcept { return kind == Kind::stepped || kind == Kind::growing; }
    // The entry a raw step selects: past a growing list's end, its fallback.
    int entryFor (int step) const noexcept;
    // The name of the entry a raw step selects, as hosts and the window show it.
    juce::String labelFor (int step) const;
    // A raw value as hosts and the window write it, with its unit: "-1.9 dB", "22 %",
    // "Warm 4.7 kHz", "120.0 BPM"; a stepped value by its label.
    juce::String valueText (float value) const;
    // A text a host hands back (with or without its unit) as a raw value; the default
    // when nothing in it reads as a number.
    float valueFromText (const juce::String& text) const;
};

// The range of an integer parameter ({0, 1} for any other).
struct IntegerRange
{
    int minimum = 0, maximum = 1;
};
IntegerRange rangeOf (Param param) noexcept;

// Where the chord zone ends with "Chords from" set to Fingered: keys up to and including
// the split note read as one chord (MIDI notes 36..72, F♯3 by default).
constexpr int lowestSplit = 36, highestSplit = 72;
enum class ChordInput { strips = 0, fingered = 1 };

// The declarations above as a table, built once (the genre names come from the style table).
const std::array<ParameterInfo, numParameters>& parameterTable();
const ParameterInfo& parameterInfo (Param param);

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

    // Every parameter at its declared default.
    static ParameterSnapshot defaults() noexcept;

private:
    std::array<float, numParameters> values {};
};

} // namespace tessarel
