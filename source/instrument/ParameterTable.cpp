#include "instrument/ParameterTable.h"

#include "harmony/ChordColours.h"
#include "harmony/Chords.h"
#include "harmony/StyleTable.h"

#include <algorithm>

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

    ParameterInfo declare (Param param, const char* id, const char* name, ParameterInfo::Kind kind, float defaultValue,
                           juce::StringArray labels, int since, float before)
    {
        using K = ParameterInfo::Kind;
        const auto range = rangeOf (param);
        const float minimum = kind == K::integer ? (float) range.minimum : 0.0f;
        const float maximum = kind == K::growing   ? (float) (growingListSteps - 1)
                              : kind == K::stepped ? (float) (labels.size() - 1)
                              : kind == K::integer ? (float) range.maximum
                                                   : 1.0f;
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
