#include "processor/ParameterBinding.h"

namespace tessarel
{

namespace
{
    // An integer parameter that hosts list step by step, by name, as they list a choice.
    class GrowingListParameter final : public juce::AudioParameterInt
    {
    public:
        using AudioParameterInt::AudioParameterInt;
        bool isDiscrete() const override { return true; }
    };
} // namespace

std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterInfo& info)
{
    using namespace juce;
    // Every identifier carries version hint 1: hosts that know the instrument keep their
    // automation lanes and saved values.
    const ParameterID id { info.id, 1 };
    switch (info.kind)
    {
        case ParameterInfo::Kind::continuous:
        {
            // Hosts write and read the value as the window does, with its unit.
            const auto row = std::make_shared<const ParameterInfo> (info);
            const auto attributes = AudioParameterFloatAttributes()
                                        .withStringFromValueFunction ([row] (float value, int) { return row->valueText (value); })
                                        .withValueFromStringFunction ([row] (const String& text) { return row->valueFromText (text); });
            return std::make_unique<AudioParameterFloat> (id, info.name, NormalisableRange<float> (info.minimum, info.maximum),
                                                          info.defaultValue, attributes);
        }
        case ParameterInfo::Kind::toggle:
            return std::make_unique<AudioParameterBool> (id, info.name, info.defaultValue > 0.5f);
        case ParameterInfo::Kind::stepped:
            // A choice's raw value is its index, exactly what an integer parameter over the
            // same range holds: saved states and automation keep their meaning.
            jassert (info.minimum == 0.0f && info.labels.size() == (int) info.maximum + 1);
            return std::make_unique<AudioParameterChoice> (id, info.name, info.labels, (int) info.defaultValue);
        case ParameterInfo::Kind::integer:
            return std::make_unique<AudioParameterInt> (id, info.name, (int) info.minimum, (int) info.maximum,
                                                        (int) info.defaultValue);
        case ParameterInfo::Kind::growing:
            break;
    }

    // Every step of the reserve is named after the entry it selects, so hosts list the
    // entries by name and parse them back (a name to the step the window would write).
    const auto row = std::make_shared<const ParameterInfo> (info);
    const auto attributes = AudioParameterIntAttributes()
                                .withStringFromValueFunction ([row] (int step, int) { return row->labelFor (step); })
                                .withValueFromStringFunction ([row] (const String& text)
                                {
                                    const int entry = row->labels.indexOf (text.trim());
                                    if (entry < 0)
                                        return text.getIntValue();
                                    return row->param == Param::pattern && entry == row->labels.size() - 1 ? patternOff : entry;
                                });
    return std::make_unique<GrowingListParameter> (id, info.name, (int) info.minimum, (int) info.maximum,
                                                   (int) info.defaultValue, attributes);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& info : parameterTable())
        layout.add (createParameter (info));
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
