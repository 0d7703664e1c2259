#pragma once

#include "editor/PanelState.h"

#include <juce_core/juce_core.h>

namespace tessarel
{

// What the keyboard does now, as the hint line says it when it has nothing else to say.
enum class HintMode
{
    chords, // the white keys of C3–C4 play the strips
    notes,  // every key plays the piano
    fingered, // the keys up to the split make the band's chord
};

HintMode hintModeOf (const PanelState& state) noexcept;
juce::String modeHint (HintMode mode);

// What the computer's keys do while the window listens to them (the key map of KeyMap.h).
juce::String keyboardLegend (const PanelState& state);

// What the hint line says over the tempo line, and over itself while the window does not
// listen to the computer's keys.
juce::String tempoHelpText();
juce::String keysHelpText();
// What it says while no audio runs the instrument: in the standalone, where to open a device.
juce::String noAudioText (bool standalone);

// The hint line's text: a message while it lasts, else what the control under the pointer
// does, else the computer keys' legend while the window listens to them, else what the MIDI
// keyboard does in this mode.
juce::String hintText (const PanelState& state);

} // namespace tessarel
