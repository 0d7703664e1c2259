#include "processor/Parameters.h"

#include "harmony/ChordColours.h"
#include "harmony/Chords.h"
#include "harmony/StyleTable.h"

namespace tessarel
{
namespace
{
    // Every identifier carries version hint 1: hosts that know the instrument keep their
    // automation lanes and saved values.
    constexpr int parameterVersion = 1;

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
        // parameter, so the cards are numbered; the last value switches the accompaniment off.
        juce::StringArray names;
        for (int n = 1; n <= noPattern; ++n)
            names.add (juce::String (n));
        names.add ("Off");
        return names;
    }

    juce::StringArray voicingNames() { return { "Smooth", "Open", "Wide" }; }

    // The latched colour of the next strip presses, as the colour table labels its rows.
    juce::StringArray colourNames()
    {
        juce::StringArray names;
        for (const auto& row : chordColourTable)
            names.add (juce::String::fromUTF8 (row.label));
        return names;
    }

    ParameterInfo declare (Param param, const char* id, const char* name, ParameterInfo::Kind kind, float defaultValue,
                           juce::StringArray labels)
    {
        const float maximum = kind == ParameterInfo::Kind::stepped ? (float) (labels.size() - 1) : 1.0f;
        return { param, id, name, kind, 0.0f, maximum, defaultValue, std::move (labels) };
    }

    std::array<ParameterInfo, numParameters> makeTable()
    {
        using K = ParameterInfo::Kind;
        return { {
#define TESSAREL_PARAMETER_ROW(identifier, name, kind, defaultValue, labels) \
    declare (Param::identifier, ParamIDs::identifier, name, K::kind, defaultValue, labels()),
            TESSAREL_PARAMETERS (TESSAREL_PARAMETER_ROW)
#undef TESSAREL_PARAMETER_ROW
        } };
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterInfo& info)
    {
        using namespace juce;
        const ParameterID id { info.id, parameterVersion };
        switch (info.kind)
        {
            case ParameterInfo::Kind::continuous:
                return std::make_unique<AudioParameterFloat> (id, info.name, NormalisableRange<float> (info.minimum, info.maximum),
                                                              info.defaultValue);
            case ParameterInfo::Kind::toggle:
                return std::make_unique<AudioParameterBool> (id, info.name, info.defaultValue > 0.5f);
            case ParameterInfo::Kind::stepped:
                break;
        }
        // A choice's raw value is its index, exactly what an integer parameter over the same
        // range holds, and it has as many steps: saved states and automation keep their meaning.
        jassert (info.minimum == 0.0f && info.labels.size() == (int) info.maximum + 1);
        return std::make_unique<AudioParameterChoice> (id, info.name, info.labels, (int) info.defaultValue);
    }
} // namespace

const std::array<ParameterInfo, numParameters>& parameterTable()
{
    static const auto table = makeTable();
    return table;
}

const ParameterInfo& parameterInfo (Param param)
{
    return parameterTable()[static_cast<size_t> (param)];
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& info : parameterTable())
        layout.add (makeParameter (info));
    return layout;
}

ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& info : parameterTable())
    {
        values[index (info.param)] = state.getRawParameterValue (info.id);
        jassert (values[index (info.param)] != nullptr);
    }
}

} // namespace tessarel
