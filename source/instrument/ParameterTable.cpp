#include "instrument/ParameterTable.h"

#include "harmony/ChordColours.h"
#include "harmony/Chords.h"
#include "harmony/StyleTable.h"
#include "sound/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{
namespace
{
    juce::StringArray noLabels() { return {}; }

    juce::StringArray keyNames()
    {
        // Spelled as the window's key selector spells them.
        juce::StringArray names;
        for (int pc = 0; pc < 12; ++pc)
            names.add (juce::String::fromUTF8 (flatNoteName (pc).c_str()));
        return names;
    }

    juce::StringArray genreNames()
    {
        juce::StringArray names;
        for (const auto& genre : getStyleTable().genres)
            names.add (juce::String::fromUTF8 (genre.name));
        return names;
    }

    juce::StringArray patternNames()
    {
        // The patterns' own names change with the genre, and a host keeps one list per
        // parameter, so the cards are numbered; the last entry switches the accompaniment off.
        juce::StringArray names;
        for (int n = 1; n <= noPattern; ++n)
            names.add (juce::String (n));
        names.add ("Off");
        return names;
    }

    juce::StringArray voicingNames() { return { "Smooth", "Open", "Wide" }; }

    // Where the accompaniment takes its chords from: the strips, or the left hand's own
    // chord below the split.
    juce::StringArray chordInputNames() { return { "Strips", "Fingered" }; }

    // The latched colour of the next strip presses, as the colour table labels its rows.
    juce::StringArray colourNames()
    {
        juce::StringArray names;
        for (const auto& row : chordColourTable)
            names.add (juce::String::fromUTF8 (row.label));
        return names;
    }

    struct ValueRange
    {
        float minimum, maximum;
    };

    // Where a numeric parameter's raw values lie. Amounts run from nothing to all of it; the
    // tempo of the own clock covers what a player asks of an accompaniment; an integer's
    // range is its own.
    ValueRange valueRangeOf (Param param)
    {
        if (param == Param::tempo)
            return { 40.0f, 240.0f };
        const auto whole = rangeOf (param);
        return { (float) whole.minimum, (float) whole.maximum };
    }

    ParameterInfo declare (Param param, const char* id, const char* name, ParameterInfo::Kind kind, float defaultValue,
                           juce::StringArray labels, int since, float before)
    {
        using K = ParameterInfo::Kind;
        const auto range = valueRangeOf (param);
        const float minimum = kind == K::continuous || kind == K::integer ? range.minimum : 0.0f;
        const float maximum = kind == K::growing   ? (float) (growingListSteps - 1)
                              : kind == K::stepped ? (float) (labels.size() - 1)
                                                   : range.maximum;
        return { param, id, name, kind, minimum, maximum, defaultValue, std::move (labels), since, before };
    }

    std::array<ParameterInfo, numParameters> makeTable()
    {
        using K = ParameterInfo::Kind;
        return { {
#define TESSAREL_PARAMETER_ROW(identifier, name, kind, defaultValue, labels, since, before) \
    declare (Param::identifier, ParamIDs::identifier, name, K::kind, defaultValue, labels(), since, before),
            TESSAREL_PARAMETERS (TESSAREL_PARAMETER_ROW)
#undef TESSAREL_PARAMETER_ROW
        } };
    }
} // namespace

IntegerRange rangeOf (Param param) noexcept
{
    if (param == Param::split)
        return { lowestSplit, highestSplit };
    return {};
}

int ParameterInfo::entryFor (int step) const noexcept
{
    const int entries = labels.size();
    if (kind == Kind::stepped)
        return std::clamp (step, 0, std::max (entries - 1, 0));
    if (kind != Kind::growing)
        return step;
    // Off is the pattern list's last entry and its top step: the cards fill the steps below.
    const int ordinary = param == Param::pattern ? entries - 1 : entries;
    if (step >= 0 && step < ordinary)
        return step;
    // A colour this instrument does not know yet (a state from a newer one) plays plain;
    // past the other lists' ends, their last entry: the last genre, Off.
    return param == Param::colour ? 0 : std::max (entries - 1, 0);
}

juce::String ParameterInfo::labelFor (int step) const
{
    return isStepped() ? labels[entryFor (step)] : juce::String (step);
}

juce::String ParameterInfo::valueText (float value) const
{
    if (isStepped())
        return labelFor ((int) value);
    if (kind == Kind::toggle)
        return value > 0.5f ? "On" : "Off";

    value = juce::jlimit (minimum, maximum, std::isfinite (value) ? value : minimum);
    if (param == Param::volume)
    {
        // The volume is the output's gain factor.
        if (value <= 0.0f)
            return juce::String::fromUTF8 ("-\xe2\x88\x9e dB");
        return juce::String (20.0f * std::log10 (value), 1) + " dB";
    }
    if (param == Param::tone)
    {
        // The tone's low-pass runs from 900 Hz up by a factor of 22: dark, warm, bright.
        const double cutoff = toneCutoffHz (value);
        const char* character = value < 0.34f ? "Dark" : value < 0.72f ? "Warm" : "Bright";
        const auto frequency = cutoff < 1000.0 ? juce::String (juce::roundToInt (cutoff)) + " Hz"
                                               : juce::String (cutoff / 1000.0, 1) + " kHz";
        return juce::String (character) + " " + frequency;
    }
    if (param == Param::tempo)
        return juce::String (value, 1) + " BPM";
    // Every other amount, from none to all of it.
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

float ParameterInfo::valueFromText (const juce::String& text) const
{
    const auto trimmed = text.trim();
    if (isStepped())
    {
        const int entry = labels.indexOf (trimmed);
        return entry >= 0 ? (float) entry : (float) trimmed.getIntValue();
    }
    if (kind == Kind::toggle)
        return trimmed.equalsIgnoreCase ("on") || trimmed.getIntValue() != 0 ? 1.0f : 0.0f;

    const bool hasNumber = trimmed.containsAnyOf ("0123456789");
    const float number = trimmed.retainCharacters ("-+.0123456789").getFloatValue();
    float value = defaultValue;
    if (param == Param::volume)
    {
        if (trimmed.contains (juce::String::fromUTF8 ("\xe2\x88\x9e")))
            value = 0.0f;
        else if (hasNumber)
            value = trimmed.containsIgnoreCase ("db") || number < 0.0f ? std::pow (10.0f, number / 20.0f) : number;
    }
    else if (param == Param::tone)
    {
        // A frequency back to the knob's place; a bare number is the raw value.
        const double hertz = trimmed.containsIgnoreCase ("khz") ? number * 1000.0 : (double) number;
        if (hasNumber)
            value = trimmed.containsIgnoreCase ("hz") && hertz > 0.0 ? (float) (std::log (hertz / toneCutoffHz (0.0f)) / std::log (22.0)) : number;
    }
    else if (param == Param::tempo)
    {
        if (hasNumber)
            value = number;
    }
    else if (hasNumber)
    {
        value = trimmed.contains ("%") || number > 1.0f ? number / 100.0f : number;
    }
    return juce::jlimit (minimum, maximum, value);
}

const std::array<ParameterInfo, numParameters>& parameterTable()
{
    static const auto table = makeTable();
    return table;
}

const ParameterInfo& parameterInfo (Param param)
{
    return parameterTable()[static_cast<size_t> (param)];
}

ParameterSnapshot ParameterSnapshot::defaults() noexcept
{
    ParameterSnapshot s;
    for (const auto& info : parameterTable())
        s.set (info.param, info.defaultValue);
    return s;
}

} // namespace tessarel
