#pragma once

#include "editor/ClipMap.h"
#include "editor/PanelState.h"
#include "harmony/StyleTable.h"

#include <juce_graphics/juce_graphics.h>

// How each control of the panel looks. Where they sit comes from Layout, what they show and
// which parameter they write from their rows (PanelRows.h). Design units throughout.
namespace tessarel::Controls
{

// Half-open containment, so neighbouring controls that share an edge never both answer.
bool containsPoint (juce::Rectangle<float> area, juce::Point<float> p) noexcept;

// The shared button face: a dark raised pill, or a pressed-in gold one when active. The key
// selector, the mode toggle, the view tabs, the genre tabs and the voicing buttons are pills.
void drawPillButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool active, const juce::String& text,
                     float fontHeight);
constexpr float pillCornerRadius = 8.0f;

// The tonic's flat name and a menu mark.
juce::String keySelectorText (int key);

//==============================================================================
// The press variant for a point inside a strip: 0 chord, 1 bass in the chord view;
// 2..7 for the six cells of the notes view.
int chordStripVariantAt (juce::Point<float> p, bool notesView);
constexpr float stripCornerRadius = 12.0f;
// The chord's name on a strip `width` wide: 32 units of the serif face, or smaller when a long
// name ("A♭madd9") needs it, so it keeps a margin from both edges of the ivory.
constexpr float chordNameMargin = 9.0f;
juce::Font chordNameFont (const juce::String& name, float width);
// markedCell is the notes-view cell drawn pressed, or -1.
void drawChordStrip (juce::Graphics& g, int strip, const StripLabel& label, bool lit, bool notesView, int markedCell);

//==============================================================================
constexpr float cardCornerRadius = 10.0f;
// Height of one bar of a card's rhythm miniature, 0..1.
float patternStepLevel (const StylePattern& pattern, int step);
// Card 0..4 shows that pattern of the genre, the last card is "Off". playheadStep is the
// step to light, or -1. The title is left out when the clip misses it.
void drawPatternCard (juce::Graphics& g, int card, const StyleGenre& genre, bool selected, int playheadStep,
                      const ClipMap& clip = {});

//==============================================================================
// Pointer angle for a value 0..1: −135° at 0, +135° at 1, 0 pointing up.
float knobAngle (float value) noexcept;
void drawKnob (juce::Graphics& g, int knob, float value, const juce::String& label);

//==============================================================================
// The take's button: lit while there is a take to keep.
void drawCaptureButton (juce::Graphics& g, bool lit);
void drawSustainToggle (juce::Graphics& g, bool on);
// "HOLD", the chord memory: a shorter lamp toggle under the sustain toggle.
void drawHoldToggle (juce::Graphics& g, bool on);
// An intro, fill or ending button: lit while its section plays, its name followed by an
// ellipsis while it waits for the bar line.
void drawSectionButton (juce::Graphics& g, juce::Rectangle<float> bounds, Section section, bool playing, bool queued);
constexpr float sustainCornerRadius = 10.0f;

} // namespace tessarel::Controls
