#pragma once

#include "harmony/Chords.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tessarel
{

// Everything one paint shows, read once from the parameters, the processor and the editor.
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
    std::array<ToneCells, numStrips> toneCells {};  // filled only for the notes view

    int pressedStrip = -1;
    int pressedVariant = 0;

    const float* levelHistory = nullptr;
    int levelHistorySize = 0;
    int levelWriteIndex = 0;
    float animationTime = 0.0f;
};

// The whole panel in design units, back to front.
void paintPanel (juce::Graphics& g, const PanelState& state);

} // namespace tessarel
