#pragma once

// The chord strips' places, a part of the layout table (Layout.h includes it): in design
// units, like every other rectangle of the panel.

#include <juce_graphics/juce_graphics.h>

namespace tessarel::Layout
{
using Rect = juce::Rectangle<float>;
using Line = juce::Line<float>;

//==============================================================================
// The eight chord strips. A lit strip is drawn 5 units lower, but it answers clicks where it rests.
constexpr float stripLeft = 56.0f;
constexpr float stripPitch = 147.125f;
constexpr float stripWidth = 138.125f;
constexpr float stripHeight = 356.0f;
constexpr float stripRestTop = 112.0f;
constexpr float stripLitTop = 117.0f;
// At rest, the chord box of the chord view ends here; below it the strip plays the bass alone.
constexpr float stripBassBoundary = 355.6f;
// At rest, the notes view's first cell starts here; the click rows are a little shorter than
// the cells are apart.
constexpr float stripCellsTop = 196.0f;
constexpr float stripCellRowHeight = 44.333332f;

// Where a strip answers the mouse: where it rests.
Rect strip (int index);
// Where its ivory face is drawn: at rest, or sunk when lit.
Rect stripFace (int index, bool lit);
// The lit strip's glow, and an unlit one's shadows down to y = 480.
Rect stripArea (int index);

// One strip's face and what is drawn on it, at rest or sunk when lit.
struct StripParts
{
    Rect face;
    Rect nearShadow, farShadow; // under a strip at rest
    Rect outerGlow, innerGlow;  // around a lit one
    Rect cap;                   // the warm top of a lit one
    Rect numeral, name;
    Line rule;
    Rect chordBox, bassBox;  // the chord view
    Rect cell (int m) const; // the notes view, top cell first
};
StripParts stripParts (int index, bool lit);

} // namespace tessarel::Layout
