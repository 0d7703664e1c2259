#pragma once

#include "harmony/ChordColours.h"
#include "harmony/Chords.h"
#include "instrument/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace tessarel
{

// Bars of the level display, one per timer tick.
constexpr int levelBarCount = 72;

// The knobs, left to right: every continuous parameter but the tempo, in the order of the
// parameter table.
const std::vector<Param>& knobParameters();

// What one strip says in the current key and mode: its numeral, the chord's name, the bass
// note the lower box plays, and the six notes of the notes view.
struct StripLabel
{
    juce::String numeral;
    juce::String chordName;
    juce::String bass;
    ToneCells cells {};
    std::array<juce::String, numToneCells> cellLabels; // each cell's note as the chord spells it
};

// The labels of one strip or all eight in a colour, straight from the harmony.
StripLabel stripLabel (Key key, int strip, ChordColour colour);
std::array<StripLabel, numStrips> stripLabels (Key key, ChordColour colour = ChordColour::plain);

// Everything one paint shows, read at one moment from the parameters, the processor and the
// editor. The window always shows one such state whole: a part is repainted exactly when
// it looks different in the next state (changedAreas), and every paint draws the state the
// repaints were worked out for.
struct PanelState
{
    // Starts as a fresh instrument: every parameter at its default.
    PanelState();

    // The parameters' raw values, read as the audio thread reads them.
    std::array<float, numParameters> parameters {};
    float get (Param p) const noexcept { return parameters[(size_t) p]; }
    bool isOn (Param p) const noexcept { return get (p) > 0.5f; }
    int asInt (Param p) const noexcept { return static_cast<int> (get (p)); }
    void set (Param p, float value) noexcept { parameters[(size_t) p] = value; }
    Key key() const noexcept { return { asInt (Param::key), isOn (Param::minor) }; }
    ChordColour latchedColour() const noexcept { return chordColourFromIndex (asInt (Param::colour)); }

    bool engineReady = false;
    bool audioRunning = true;  // false: no audio device (or host) runs the instrument
    int activeStrip = -1;
    ChordColour activeColour = ChordColour::plain; // the colour of the chord sounding on activeStrip
    int currentStep = -1;
    int fingeredChord = -1;      // the chord zone's chord the band plays (FingeredChord::pack), or -1
    juce::String fingeredName;   // its name and numeral in the key, as the readout shows them
    juce::String fingeredNumeral;
    double bpm = 120.0;
    bool followingHost = false;
    int playingSection = -1;  // the section the band plays, or -1
    int queuedSection = -1;   // the section waiting for the next bar line, or -1

    // Follow the key, the mode and the latched colour; the strip whose chord sounds in
    // another colour (a colour key held) is labelled with that chord. Worked out when those change.
    std::array<StripLabel, numStrips> labels {};

    // The strip last pressed by a pointer that is still down, or one shown as held.
    int pressedStrip = -1;
    // The variant of the last press; it outlives the release.
    int pressedVariant = 0;
    // For each strip held down by a pointer, the variant it was pressed with; -1 elsewhere.
    // Several fingers can hold several strips.
    std::array<int, numStrips> heldVariants { -1, -1, -1, -1, -1, -1, -1, -1 };

    // The knob that shows its value in place of its caption (pointer over it or turning it), or -1.
    int valueShownOnKnob = -1;
    // The window listens to the computer's keys, and the octave its piano row starts on.
    bool keyboardListening = false;
    int keyboardOctave = 4;
    // What the control under the pointer does, when it has more to say than its caption.
    juce::String pointerHint;

    bool takeReady = false; // there is a take to capture
    juce::String hint;      // a message on the hint line for a while; empty shows the usual one

    std::array<float, levelBarCount> levels {}; // display heights, oldest first
    float animationTime = 0.0f;
};

// The mouse and a MIDI key may each hold a strip, so several can be lit at once.
bool isStripLit (const PanelState& state, int strip) noexcept;
// The notes-view cell a lit strip marks (its own press, else the last one), or -1.
int markedCell (const PanelState& state, int strip) noexcept;
bool isCardSelected (const PanelState& state, int card) noexcept;
// The step a card lights, or -1: only the selected card, and only while a strip sounds.
int playheadOf (const PanelState& state, int card) noexcept;
// The hint line's text when no message stands on it: what the keyboard's keys do.
juce::String keyboardHint (const PanelState& state);

} // namespace tessarel
