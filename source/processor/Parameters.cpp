#include "processor/Parameters.h"

#include "harmony/Chords.h"
#include "harmony/StyleTable.h"

namespace tessarel
{
namespace
{
    // Every identifier carries version hint 1: hosts that know the instrument keep their
    // automation lanes and saved values.
    constexpr int parameterVersion = 1;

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
            names.add (genre.name);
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

    std::array<ParameterSpec, numParameters> makeTable()
    {
        using K = ParameterSpec::Kind;
        const auto genres = genreNames();
        return { {
            { Param::volume, ParamIDs::volume, "Volume", K::continuous, 0.0f, 1.0f, 0.8f, {} },
            { Param::reverb, ParamIDs::reverb, "Reverb", K::continuous, 0.0f, 1.0f, 0.22f, {} },
            { Param::tone, ParamIDs::tone, "Tone", K::continuous, 0.0f, 1.0f, 0.64f, {} },
            { Param::humanize, ParamIDs::humanize, "Humanize", K::continuous, 0.0f, 1.0f, 0.25f, {} },
            { Param::style, ParamIDs::style, "Style", K::stepped, 0.0f, (float) (genres.size() - 1), 0.0f, genres },
            { Param::pattern, ParamIDs::pattern, "Pattern", K::stepped, 0.0f, (float) noPattern, (float) noPattern, patternNames() },
            { Param::notes, ParamIDs::notes, "Notes mode", K::toggle, 0.0f, 1.0f, 0.0f, {} },
            { Param::sustain, ParamIDs::sustain, "Sustain", K::toggle, 0.0f, 1.0f, 1.0f, {} },
            { Param::key, ParamIDs::key, "Key", K::stepped, 0.0f, 11.0f, 0.0f, keyNames() },
            { Param::minor, ParamIDs::minor, "Minor", K::toggle, 0.0f, 1.0f, 0.0f, {} },
            { Param::voicing, ParamIDs::voicing, "Voicing", K::stepped, 0.0f, 2.0f, 0.0f, { "Smooth", "Open", "Wide" } },
        } };
    }

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
    {
        using namespace juce;
        const ParameterID id { spec.id, parameterVersion };
        switch (spec.kind)
        {
            case ParameterSpec::Kind::continuous:
                return std::make_unique<AudioParameterFloat> (id, spec.name, NormalisableRange<float> (spec.minimum, spec.maximum),
                                                              spec.defaultValue);
            case ParameterSpec::Kind::toggle:
                return std::make_unique<AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f);
            case ParameterSpec::Kind::stepped:
                break;
        }
        // A choice's raw value is its index, exactly what an integer parameter over the same
        // range holds, and it has as many steps: saved states and automation keep their meaning.
        jassert (spec.minimum == 0.0f && spec.labels.size() == (int) spec.maximum + 1);
        return std::make_unique<AudioParameterChoice> (id, spec.name, spec.labels, (int) spec.defaultValue);
    }
} // namespace

const std::array<ParameterSpec, numParameters>& parameterTable()
{
    static const auto table = makeTable();
    return table;
}

const ParameterSpec& parameterSpec (Param param)
{
    return parameterTable()[static_cast<size_t> (param)];
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : parameterTable())
        layout.add (makeParameter (spec));
    return layout;
}

ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& spec : parameterTable())
    {
        values[index (spec.param)] = state.getRawParameterValue (spec.id);
        jassert (values[index (spec.param)] != nullptr);
    }
}

} // namespace tessarel
