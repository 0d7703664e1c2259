#pragma once

#include "editor/ClipMap.h"
#include "harmony/Chords.h"
#include "harmony/StyleTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The controls of the panel. Each one's drawing sits next to the rectangle its clicks are
// tested against, so what is drawn and what answers the mouse come from the same numbers.
// All coordinates are design units (the 1280 × 760 panel).
namespace tessarel::Controls
{

// Half-open containment, so neighbouring controls that share an edge never both answer.
bool containsPoint (juce::Rectangle<float> area, juce::Point<float> p) noexcept;

// The shared button face: a dark raised pill, or a pressed-in gold one when active.
void drawPillButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool active, const juce::String& text,
                     float fontHeight);
// Where a pill's opaque face lands: an active one sits two units lower.
juce::Rectangle<float> pillFace (juce::Rectangle<float> bounds, bool active);
constexpr float pillCornerRadius = 8.0f;

//==============================================================================
// Header buttons.
inline const juce::Rectangle<float> keyBounds { 900.0f, 34.0f, 98.0f, 34.0f };
inline const juce::Rectangle<float> modeBounds { 1002.0f, 34.0f, 64.0f, 34.0f };
inline const juce::Rectangle<float> chordsTabBounds { 1088.0f, 34.0f, 76.0f, 34.0f };
inline const juce::Rectangle<float> notesTabBounds { 1166.0f, 34.0f, 76.0f, 34.0f };

juce::String keySelectorText (int key);
void drawKeySelector (juce::Graphics& g, juce::Rectangle<float> bounds, int key);
void drawModeToggle (juce::Graphics& g, juce::Rectangle<float> bounds, bool minor);
void drawViewButtons (juce::Graphics& g, juce::Rectangle<float> chordsBounds, juce::Rectangle<float> notesBounds,
                      bool notesView);

//==============================================================================
// Chord strips. A lit strip is drawn 5 units lower, but it answers clicks where it rests.
constexpr float stripLeft = 56.0f;
constexpr float stripPitch = 147.125f;
constexpr float stripWidth = 138.125f;
constexpr float stripHeight = 356.0f;
constexpr float stripRestTop = 112.0f;
constexpr float stripLitTop = 117.0f;
// The chord box of the chord view ends here at rest; below it the strip plays the bass alone.
constexpr float stripBassBoundary = 355.6f;
// Click rows of the notes view, from the first cell's top.
constexpr float stripCellsTop = 196.0f;
constexpr float stripCellRowHeight = 44.333332f;
constexpr float stripCellPitch = 44.833332f;
constexpr float stripCellHeight = 41.833332f;

juce::Rectangle<float> chordStripBounds (int strip);
// Where the ivory face is drawn: at rest, or sunk when lit.
juce::Rectangle<float> chordStripFace (int strip, bool lit);
constexpr float stripCornerRadius = 12.0f;
// The press variant for a point inside the strip: 0 chord, 1 bass in the chord view;
// 2..7 for the six cells of the notes view.
int chordStripVariantAt (juce::Point<float> p, bool notesView);

struct StripLook
{
    juce::String numeral;
    juce::String chordName;
    bool lit = false;
    bool notesView = false;
    ToneCells cells {};
    int pressedVariant = 0;
};

void drawChordStrip (juce::Graphics& g, int strip, const StripLook& look);

//==============================================================================
// Genre tabs: one row from x = 160, as wide as the names need.
const std::vector<juce::Rectangle<float>>& getStyleTabRow();
juce::Rectangle<float> getStyleTabBounds (int tab);
void drawStyleTabs (juce::Graphics& g, int selectedGenre);
void drawStyleTab (juce::Graphics& g, int tab, bool active);

//==============================================================================
// Pattern cards: five patterns of the selected genre, then "Off".
constexpr int numPatternCards = 6;
constexpr int offCard = 5;

juce::Rectangle<float> patternCardBounds (int card);
// Where the card's opaque face lands: a selected card sits two units lower.
juce::Rectangle<float> patternCardFace (int card, bool selected);
constexpr float cardCornerRadius = 10.0f;
// Height of one bar of a card's rhythm miniature, 0..1.
float patternStepLevel (const StylePattern& pattern, int step);
// playheadStep is the step to light, or -1. The title is left out when the clip misses it.
void drawPatternCard (juce::Graphics& g, int card, const StyleGenre& genre, bool selected, int playheadStep,
                      const ClipMap& clip = {});

//==============================================================================
inline const std::array<juce::Rectangle<float>, 3> voicingBounds { {
    { 56.0f, 664.0f, 84.0f, 34.0f }, { 148.0f, 664.0f, 84.0f, 34.0f }, { 240.0f, 664.0f, 84.0f, 34.0f } } };
void drawVoicingButtons (juce::Graphics& g, int selectedVoicing);
void drawVoicingButton (juce::Graphics& g, int button, bool active);

//==============================================================================
// Knobs: volume, reverb, tone, humanize.
constexpr int numKnobs = 4;

struct KnobEntry
{
    const char* parameterID;
    const char* label;
    float resetValue;  // the parameter's default, restored by a double-click
};

const std::array<KnobEntry, numKnobs>& knobTable();
// The square around the bezel.
juce::Rectangle<float> knobBounds (int knob);
juce::Point<float> knobCentre (int knob);
// Pointer angle for a value 0..1: −135° at 0, +135° at 1, 0 pointing up.
float knobAngle (float value) noexcept;
void drawKnob (juce::Graphics& g, int knob, float value);

//==============================================================================
// The take: a lamp button right of the tempo line, under its "TAKE" caption, lit while there
// is a take to keep. A click saves it, a drag takes it out of the window.
inline const juce::Rectangle<float> captureBounds { 676.0f, 656.0f, 204.0f, 30.0f };
void drawCaptureButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool lit);

//==============================================================================
inline const juce::Rectangle<float> sustainBounds { 980.0f, 650.0f, 240.0f, 44.0f };
void drawSustainToggle (juce::Graphics& g, juce::Rectangle<float> bounds, bool on);
// Where the toggle's opaque face lands: pressed in by two units when on.
juce::Rectangle<float> sustainFace (juce::Rectangle<float> bounds, bool on);
constexpr float sustainCornerRadius = 10.0f;

} // namespace tessarel::Controls
