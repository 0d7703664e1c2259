#pragma once

#include "editor/ClipMap.h"

#include <juce_graphics/juce_graphics.h>

// The fixed furniture of the panel: cabinet, emblem, header, plate, level display and the
// captions. None of it answers the mouse. Design units throughout.
namespace tessarel::Decoration
{

// Positions come from Layout; a drawing that is repeated takes the one it draws.
void drawBackdrop (juce::Graphics& g);
// One wooden cheek, left or right.
void drawCheek (juce::Graphics& g, juce::Rectangle<float> cheek);
void drawScrew (juce::Graphics& g, juce::Point<float> centre);
// The monogram in a square box; animationTime (seconds) drives the sparkle. Strokes and
// jewels that the clip misses are left out.
void drawEmblem (juce::Graphics& g, juce::Rectangle<float> box, float animationTime, const ClipMap& clip = {});
// Sparkle alpha, 0.6..1.0, and the colour it gives the sparkle.
float sparkleAlpha (float animationTime) noexcept;
juce::Colour sparkleColour (float animationTime) noexcept;
void drawNameplate (juce::Graphics& g);
void drawInstrumentPlate (juce::Graphics& g, bool engineReady, bool audioRunning);
// "CONCERT GRAND" once the piano is loaded, "LOADING…" before, and "NO AUDIO OUTPUT" while
// nothing runs the instrument (the piano loads only once something does).
juce::String plateStatusText (bool engineReady, bool audioRunning);
// history holds 72 display heights (0.06..1, or 0 before the first tick); writeIndex is the oldest.
void drawLevelDisplay (juce::Graphics& g, const float* history, int historySize, int writeIndex);
void drawKeyCaption (juce::Graphics& g);
void drawDivider (juce::Graphics& g);
constexpr float lowerPanelCornerRadius = 14.0f;
void drawLowerPanel (juce::Graphics& g);
void drawAutoplayCaption (juce::Graphics& g);
void drawVoicingCaption (juce::Graphics& g);
void drawColourCaption (juce::Graphics& g);
// What the tempo line reads: the host's tempo while we follow a playing host, else our own.
juce::String tempoText (double bpm, bool followingHost);
void drawTempoBlock (juce::Graphics& g, double bpm, bool followingHost);
// The line under the tempo: how the keyboard plays, unless a message stands there for a while.
void drawHint (juce::Graphics& g, const juce::String& message);
void drawChordSourceCaption (juce::Graphics& g);
// The chord the left hand plays: its name and numeral, or a dash for none.
void drawChordReadout (juce::Graphics& g, const juce::String& name, const juce::String& numeral);
void drawSeparator (juce::Graphics& g);

} // namespace tessarel::Decoration
