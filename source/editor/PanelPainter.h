#pragma once

#include "editor/ClipMap.h"
#include "editor/PanelAreas.h"
#include "harmony/Chords.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace tessarel
{

// Bars of the level display, one per timer tick.
constexpr int levelBarCount = 72;

// Everything one paint shows, read at one moment from the parameters, the processor and the
// editor. The window always shows one such state whole: a part is repainted exactly when
// it looks different in the next state (changedAreas), and every paint draws the state the
// repaints were worked out for.
//
// A new control takes four lines of this machinery: what it shows, here; its area in
// PanelAreas; its drawing in paintPanel, behind a test of the clip; and in changedAreas, its
// area whenever what it shows differs.
struct PanelState
{
    int style = 0;
    int pattern = 5;
    bool notesView = false;
    bool sustain = true;
    int key = 0;
    bool minor = false;
    int voicing = 0;
    std::array<float, 4> knobValues {};  // volume, reverb, tone, humanize

    bool engineReady = false;
    int activeStrip = -1;
    int currentStep = -1;
    double bpm = 120.0;
    bool followingHost = false;

    juce::StringArray numerals;
    juce::StringArray chordNames;
    std::array<ToneCells, numStrips> toneCells {};  // drawn in the notes view

    // The strip last pressed by a pointer that is still down, or one shown as held.
    int pressedStrip = -1;
    // The variant of the last press; it outlives the release.
    int pressedVariant = 0;
    // For each strip held down by a pointer, the variant it was pressed with; -1 elsewhere.
    // Several fingers can hold several strips.
    std::array<int, numStrips> heldVariants { -1, -1, -1, -1, -1, -1, -1, -1 };

    bool takeReady = false;  // there is a take to capture
    juce::String hint;       // a message on the hint line for a while; empty shows the usual one

    std::array<float, levelBarCount> levels {};  // display heights, oldest first
    float animationTime = 0.0f;
};

// The mouse and a MIDI key may each hold a strip, so several can be lit at once.
bool isStripLit (const PanelState& state, int strip) noexcept;
// The notes-view cell a lit strip marks (its own press, else the last one), or -1.
int markedCell (const PanelState& state, int strip) noexcept;
bool isCardSelected (const PanelState& state, int card) noexcept;
// The step a card lights, or -1: only the selected card, and only while a strip sounds.
int playheadOf (const PanelState& state, int card) noexcept;

// The whole panel in design units, back to front; parts the clip misses are left out.
void paintPanel (juce::Graphics& g, const PanelState& state, const ClipMap& clip = {});

// The areas (design units) that look different in `next` than in `shown`. A change that
// runs through the whole window (key, mode, view) gives the whole panel.
std::vector<PanelAreas::Repaint> changedAreas (const PanelState& shown, const PanelState& next);

} // namespace tessarel
