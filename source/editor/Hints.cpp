/*
 * Turns the panel state into the text of the hint line. hintText takes the first source that has
 * something to say, in a fixed order: a message while it lasts, the pointer hint, the computer-key
 * legend while the window listens, and last the MIDI hint for the current mode. hintModeOf picks
 * that mode from the notes switch and the chord input setting.
 */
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
    if (state.isOn (Param::notes))
        return HintMode::notes;
    // The notes switch wins over the chord input setting, and any chord input other than fingered
    // counts as chords.
    return state.asInt (Param::chordInput) == (int) ChordInput::fingered ? HintMode::fingered : HintMode::chords;
}

juce::String modeHint (HintMode mode)
{
    switch (mode)
    {
        case HintMode::notes:
            return utf8 ("MIDI: every key plays the piano; the strips offer six notes of their chord");
        case HintMode::chords:
        // Both cases leave the switch and fall to the shared text below; hintText never asks for
        // fingered, since it sends that mode to keyboardHint.
        case HintMode::fingered:  // says where the split is: keyboardHint
            break;
    }
    // The literal is split so that the hex escape ends before the C that follows it.
    return utf8 ("MIDI: white keys C3\xe2\x80\x93" "C4 play the strips, their black keys colour the chord, the rest plays notes");
}

juce::String tempoHelpText()
{
    return "Tempo of the own clock: drag or turn the wheel (Shift: finely), or click it in time to tap it";
}

juce::String keysHelpText()
{
    return "Click to play from the computer keyboard";
}

juce::String noAudioText (bool standalone)
{
    return standalone ? "No audio output is open: choose one in Options, Audio/MIDI Settings"
                      : "The host has not started audio for this instrument";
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
    const auto mode = hintModeOf (state);
    return mode == HintMode::fingered ? keyboardHint (state) : modeHint (mode);
}

} // namespace tessarel
