#include "editor/Hints.h"

#include "editor/KeyMap.h"

namespace tessarel
{
namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

HintMode hintModeOf (const PanelState& state) noexcept
{
    return state.isOn (Param::notes) ? HintMode::notes : HintMode::chords;
}

juce::String modeHint (HintMode mode)
{
    switch (mode)
    {
        case HintMode::notes:
            return utf8 ("MIDI: every key plays the piano; the strips offer six notes of their chord");
        case HintMode::chords:
            break;
    }
    return utf8 ("MIDI: white keys C3\xe2\x80\x93" "C4 play the strips, their black keys colour the chord, the rest plays notes");
}

juce::String keyboardLegend (const PanelState& state)
{
    return KeyMap::legend (state.keyboardOctave);
}

juce::String hintText (const PanelState& state)
{
    if (state.hint.isNotEmpty())
        return state.hint;
    if (state.pointerHint.isNotEmpty())
        return state.pointerHint;
    if (state.keyboardListening)
        return keyboardLegend (state);
    return modeHint (hintModeOf (state));
}

} // namespace tessarel
