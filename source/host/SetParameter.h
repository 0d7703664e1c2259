#pragma once

#include <juce_core/juce_core.h>

namespace tessarel
{

class TessarelProcessor;

// Writes a parameter by its raw value (a volume from 0 to 1, a key from 0 to 11), snapped to
// a value it can take, and tells the host as an automation lane would. Returns false when the
// instrument has no parameter of that name.
bool setParameter (TessarelProcessor& processor, const juce::String& id, float rawValue);

} // namespace tessarel
