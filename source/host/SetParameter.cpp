/*
 * Finds the processor's parameter by id and sets it from a raw value, telling the host of the
 * change.
 */
#include "host/SetParameter.h"

#include "processor/TessarelProcessor.h"

namespace tessarel
{

bool setParameter (TessarelProcessor& processor, const juce::String& id, float rawValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return false;
    // The parameter takes a normalised value, so the raw value is first mapped into 0 to 1.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    return true;
}

} // namespace tessarel
