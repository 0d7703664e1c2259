#include "processor/Parameters.h"

#include "harmony/StyleTable.h"

namespace tessarel
{

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace juce;
    constexpr int version = 1;
    const auto id = [] (const char* name) { return ParameterID { name, version }; };
    const int lastGenre = static_cast<int> (getStyleTable().genres.size()) - 1;

    AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<AudioParameterFloat> (id (ParamIDs::volume), "Volume", NormalisableRange<float> (0.0f, 1.0f), 0.8f),
                std::make_unique<AudioParameterFloat> (id (ParamIDs::reverb), "Reverb", NormalisableRange<float> (0.0f, 1.0f), 0.22f),
                std::make_unique<AudioParameterFloat> (id (ParamIDs::tone), "Tone", NormalisableRange<float> (0.0f, 1.0f), 0.64f),
                std::make_unique<AudioParameterFloat> (id (ParamIDs::humanize), "Humanize", NormalisableRange<float> (0.0f, 1.0f), 0.25f),
                std::make_unique<AudioParameterInt> (id (ParamIDs::style), "Style", 0, lastGenre, 0),
                std::make_unique<AudioParameterInt> (id (ParamIDs::pattern), "Pattern", 0, 5, 5),
                std::make_unique<AudioParameterBool> (id (ParamIDs::notes), "Notes mode", false),
                std::make_unique<AudioParameterBool> (id (ParamIDs::sustain), "Sustain", true),
                std::make_unique<AudioParameterInt> (id (ParamIDs::key), "Key", 0, 11, 0),
                std::make_unique<AudioParameterBool> (id (ParamIDs::minor), "Minor", false),
                std::make_unique<AudioParameterChoice> (id (ParamIDs::voicing), "Voicing", StringArray { "Smooth", "Open", "Wide" }, 0));
    return layout;
}

ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
    : volume (state.getRawParameterValue (ParamIDs::volume)),
      reverb (state.getRawParameterValue (ParamIDs::reverb)),
      tone (state.getRawParameterValue (ParamIDs::tone)),
      humanize (state.getRawParameterValue (ParamIDs::humanize)),
      style (state.getRawParameterValue (ParamIDs::style)),
      pattern (state.getRawParameterValue (ParamIDs::pattern)),
      notes (state.getRawParameterValue (ParamIDs::notes)),
      sustain (state.getRawParameterValue (ParamIDs::sustain)),
      key (state.getRawParameterValue (ParamIDs::key)),
      minor (state.getRawParameterValue (ParamIDs::minor)),
      voicing (state.getRawParameterValue (ParamIDs::voicing))
{
}

} // namespace tessarel
