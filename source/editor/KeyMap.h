#pragma once

#include <juce_core/juce_core.h>

// The computer keyboard as an instrument, for a player without a MIDI keyboard:
//
//   Q W E R T Y U I    the eight strips, held while the key is down
//   1 2 3 … 9 0        the chord colours, latched as the colour pills latch them
//   Z X C V B N M , . /   white piano keys from C of the chosen octave up to E above
//    S D   G H J   L ;    the black keys between them
//   -  =               an octave down, up
//
// Keys are matched by the character they type, in lower case.
namespace tessarel::KeyMap
{

enum class Action
{
    none,
    strip,      // value: the strip 0..7
    colour,     // value: the colour's index
    piano,      // value: semitones above the octave's C
    octaveDown,
    octaveUp,
};

struct Binding
{
    Action action = Action::none;
    int value = 0;
};

Binding bindingFor (juce::juce_wchar character) noexcept;

// Every character that is bound, for checking which bound keys are down.
const juce::String& boundCharacters();

// The piano row's C is C of this octave (C4 is MIDI 60).
constexpr int lowestOctave = 0, highestOctave = 7, defaultOctave = 4;
int pianoNote (int octave, int semitone) noexcept;

// The one-line legend the hint line shows while the window listens to the keys.
juce::String legend (int octave);

} // namespace tessarel::KeyMap
