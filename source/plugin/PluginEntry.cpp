// The plug-in's entry points: the one place that knows both the processor and its window,
// so the processor itself never includes the editor.
#include "editor/TessarelEditor.h"
#include "processor/TessarelProcessor.h"

juce::AudioProcessorEditor* tessarel::TessarelProcessor::createEditor()
{
    return new TessarelEditor (*this);
}

// The plug-in factory the framework's wrappers call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessarel::TessarelProcessor();
}
