#pragma once

#include "editor/RowLayout.h"

#include "editor/StripLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// Where everything on the panel sits: every rectangle, line and point the window draws,
// answers the mouse in or repaints, by name, in design units (the 1280 × 760 panel that the
// paint scales to the window). The drawing code takes its positions from here and nowhere else.
//
// A part's area ("…Area") is everything the part may touch, its antialiased edges, shadows and
// glows included. A part that looks different is brought up to date by repainting its area,
// and a paint whose clip misses the area leaves the part out, so an area is never smaller than
// what its part draws (editor_areas_test checks every one).
//
// Rows of like controls (genre tabs, pattern cards, voicing buttons, knobs, colour pills,
// toggles) are laid out by RowLayout.h from how many items they hold: each row names its
// bounds, its gap and what it does when it runs out of room, and an item added to the table
// behind a row (the style table, the parameter table, the colours) finds its own place.
namespace tessarel::Layout
{
using Rect = juce::Rectangle<float>;
using Point = juce::Point<float>;
using Line = juce::Line<float>;

constexpr float designWidth = 1280.0f;
constexpr float designHeight = 760.0f;
inline const Rect window { 0.0f, 0.0f, designWidth, designHeight };

//==============================================================================
// The cabinet: a dark case between two wooden cheeks, screwed at the corners.
inline const juce::Rectangle<int> cabinet { 34, 0, 1212, 760 };
// Where the base colour can show: the cheeks meet the case inside one pixel there, and below
// the panel a host may leave room when it ignores the aspect ratio.
inline const std::array<juce::Rectangle<int>, 3> cabinetSeams { { { 32, 0, 4, 760 }, { 1244, 0, 4, 760 }, { 0, 757, 1280, 100000 } } };
inline const std::array<Rect, 2> cheeks { { { 0.0f, 0.0f, 34.0f, 760.0f }, { 1246.0f, 0.0f, 34.0f, 760.0f } } };
Rect cheekArea (Rect cheek);
inline const std::array<Point, 4> screws { { { 46.0f, 12.0f }, { 1234.0f, 12.0f }, { 46.0f, 748.0f }, { 1234.0f, 748.0f } } };
Rect screwArea (Point centre);

//==============================================================================
// The header, left to right.
inline const Rect emblem { 52.0f, 12.0f, 78.0f, 78.0f };
// The letter's shadow sits four hundredths of the box lower and to the right.
inline const Rect emblemArea { 46.0f, 6.0f, 92.0f, 92.0f };
// The sparkle's centre in hundredths of the emblem's box, and the little cross around it.
inline const Point sparkleInEmblem { 70.0f, 33.9f };
Rect sparkleArea();

inline const Rect headerLine { 140.0f, 18.0f, 260.0f, 14.0f };
inline const Rect title { 138.0f, 30.0f, 260.0f, 44.0f };
inline const Rect makerBy { 140.0f, 74.0f, 20.0f, 14.0f };
inline const Rect makerName { 160.0f, 74.0f, 80.0f, 14.0f };
// The italic title may lean a little past its box.
inline const Rect nameplateArea { 134.0f, 14.0f, 270.0f, 78.0f };

inline const Rect plate { 406.0f, 18.0f, 258.0f, 68.0f };
inline const Rect plateGlass { 410.0f, 22.0f, 250.0f, 60.0f };
inline const Rect plateSmallPrint { 426.0f, 30.0f, 218.0f, 12.0f };
inline const Rect plateStatus { 426.0f, 46.0f, 218.0f, 28.0f };
// A slanted reflection across the glass, corner by corner.
inline const std::array<Point, 4> plateSheen { { { 430.0f, 22.0f }, { 500.0f, 22.0f }, { 470.0f, 82.0f }, { 400.0f, 82.0f } } };
// The glass sheen reaches out to x = 400.
inline const Rect plateArea { 398.0f, 16.0f, 268.0f, 72.0f };
inline const Rect plateStatusArea { 424.0f, 44.0f, 222.0f, 32.0f };

inline const Rect levelDisplay { 680.0f, 30.0f, 196.0f, 48.0f };
inline const Rect levelDisplayArea { 678.0f, 28.0f, 200.0f, 53.0f };

inline const Rect keyCaption { 900.0f, 18.0f, 60.0f, 12.0f };
inline const Rect keyCaptionArea { 898.0f, 16.0f, 66.0f, 16.0f };
inline const Rect keySelector { 900.0f, 34.0f, 98.0f, 34.0f };
inline const Rect modeToggle { 1002.0f, 34.0f, 64.0f, 34.0f };
inline const Rect chordsTab { 1088.0f, 34.0f, 76.0f, 34.0f };
inline const Rect notesTab { 1166.0f, 34.0f, 76.0f, 34.0f };
// A pill button on these bounds, lit or not: unlit pills cast a shadow three units down, lit
// ones sink two and glow two around.
Rect pillArea (Rect bounds);

inline const Line divider { 56.0f, 100.0f, 1224.0f, 100.0f };
inline const Rect dividerArea { 54.0f, 98.0f, 1172.0f, 4.0f };

//==============================================================================
// The lower panel: the accompaniment on the left, the tempo and the take in the middle, the
// knobs and the sustain toggle on the right.
inline const Rect lowerPanel { 44.0f, 486.0f, 1192.0f, 260.0f };
inline const Line lowerPanelHighlight { 58.0f, 487.0f, 1222.0f, 487.0f };
inline const Rect lowerPanelArea { 42.0f, 484.0f, 1196.0f, 264.0f };

inline const Rect autoplayCaption { 58.0f, 506.0f, 100.0f, 14.0f };
inline const Rect autoplayCaptionArea { 56.0f, 504.0f, 104.0f, 18.0f };

// Genre tabs: one row from x = 160, each as wide as its name needs plus padding, 5 apart,
// one per genre of the style table; more than the row holds narrow together, clear of the
// knobs. Measured once: the faces cannot change while we run.
inline const RowPlan styleTabRow { { 160.0f, 500.0f, 740.0f, 26.0f }, 5.0f, Overflow::shrink };
const std::vector<Rect>& styleTabs();
// Empty for a tab that does not exist.
Rect styleTab (int tab);

// Pattern cards: five patterns of the selected genre, then "Off", sharing their row 8 apart.
// A selected card sits two units lower; it answers clicks where an unselected one rests.
inline const Rect patternCardRow { 56.0f, 540.0f, 840.0f, 92.0f };
constexpr float patternCardGap = 8.0f;
Rect patternCard (int card);
Rect patternCardFace (int card, bool selected);
// A selected card's glow, and an unselected one's shadow.
Rect patternCardArea (int card);

struct CardParts
{
    Rect face;
    Rect shadow;    // under an unselected card
    Rect glow;      // around a selected one
    Rect title;     // the name on the left, the tag on the right
    Rect subtitle;  // the "Off" card's second line
    Rect titleArea; // where the title line may draw
    // The rhythm miniature: bars in equal slots across the text width, standing on the
    // baseline, as tall as rhythmHeight for a full chord hit.
    float rhythmLeft, rhythmWidth, rhythmHeight, baseline;
};
CardParts cardParts (int card, bool selected);
// One bar of a card's rhythm miniature while the card is selected: the playhead's look.
Rect playheadBarArea (int card, int step, int steps);

inline const Rect voicingCaption { 58.0f, 636.0f, 100.0f, 12.0f };
inline const Rect voicingCaptionArea { 56.0f, 634.0f, 104.0f, 16.0f };
// One button per voicing, 84 wide and 8 apart; more narrow together, short of the tempo.
inline const RowPlan voicingRow { { 56.0f, 664.0f, 292.0f, 34.0f }, 8.0f, Overflow::shrink };
Rect voicingButton (int button);

// The chord colour latched for the next presses: a caption and a row of small pills, one per
// colour, 5 apart, between the knobs and the sustain toggle; more colours narrow them.
inline const Rect colourCaption { 932.0f, 597.0f, 120.0f, 12.0f };
inline const Rect colourCaptionArea { 930.0f, 595.0f, 124.0f, 16.0f };
inline const RowPlan colourRow { { 932.0f, 615.0f, 290.0f, 24.0f }, 5.0f, Overflow::shrink };
Rect colourButton (int button);

inline const Rect tempoCaption { 360.0f, 636.0f, 100.0f, 12.0f };
inline const Rect tempoLamp { 362.0f, 670.0f, 8.0f, 8.0f };
inline const Rect tempoLine { 378.0f, 664.0f, 260.0f, 20.0f };
inline const Rect tempoBlockArea { 356.0f, 634.0f, 286.0f, 52.0f };
inline const Rect tempoLineArea { 376.0f, 662.0f, 264.0f, 24.0f };

inline const Rect hint { 360.0f, 690.0f, 520.0f, 16.0f };
inline const Rect hintArea { 358.0f, 688.0f, 524.0f, 20.0f };

// The take: a lamp button right of the tempo line, under its "TAKE" caption.
inline const Rect captureButton { 676.0f, 656.0f, 204.0f, 30.0f };
// The button with its caption.
inline const Rect captureArea { 674.0f, 634.0f, 208.0f, 54.0f };

struct LampButtonParts
{
    Rect face;
    Rect shadow;  // under it while it stands out
    Rect caption; // above it, when it has one
    Point lamp;   // the corner of the lamp's 8-unit bulb
    Rect text;
};
LampButtonParts captureParts();

inline const Line separator { 912.0f, 500.0f, 912.0f, 728.0f };
inline const Rect separatorArea { 910.0f, 498.0f, 4.0f, 232.0f };

// Knobs, left to right, one per continuous parameter (knobParameters() in PanelState.h), 74
// apart from x = 936 (the left edge of the knurled ring of the first). More than the row holds
// shrink together, each drawn at its square's size.
inline const RowPlan knobRow { { 930.0f, 500.0f, 290.0f, 68.0f }, 6.0f, Overflow::shrink };
constexpr float knobSize = 68.0f;
Point knobCentre (int index);
// The square around the bezel: where a knob answers the mouse.
Rect knob (int index);
// How large a knob is drawn: 1 at full size.
float knobScale (int index);
// Where its caption or value is set: under the square, in the knob's share of the row.
Rect knobLabel (int index);
// A whole knob with its label, and the part of it that moves with the value.
Rect knobArea (int index);
Rect knobDialArea (int index);

// The toggles stack down a column under the colour pills, each of its own height, 16 apart.
// Pressed in by two units when on.
inline const Rect toggleColumn { 980.0f, 650.0f, 240.0f, 86.0f };
constexpr float toggleGap = 16.0f;
constexpr float sustainHeight = 44.0f;
Rect toggle (int index);
extern const Rect sustainToggle;
Rect toggleArea (Rect toggle);
extern const Rect sustainArea;
LampButtonParts sustainParts (bool on);
LampButtonParts holdParts (bool on);

//==============================================================================
// "Chords from": a Strips / Fingered switch under the hint line, captioned on its left, with
// the chord the left hand plays read out to its right (name large, numeral beside it).
inline const Rect chordSourceCaption { 360.0f, 716.0f, 80.0f, 12.0f };
inline const Rect chordSourceCaptionArea { 358.0f, 714.0f, 84.0f, 16.0f };
inline const RowPlan chordSourceRow { { 450.0f, 712.0f, 160.0f, 20.0f }, 8.0f, Overflow::shrink };
Rect chordSourceButton (int button); // 0 Strips, 1 Fingered
inline const Rect chordReadout { 624.0f, 712.0f, 256.0f, 20.0f };
inline const Rect chordReadoutArea { 622.0f, 710.0f, 260.0f, 24.0f };

//==============================================================================
// Kept free for the controls that come next; nothing is drawn there yet, and no area of
// today's panel reaches into them (editor_layout_test checks).
//
// "Hold": the second toggle of the column, a shorter one under the sustain toggle.
constexpr float holdHeight = 26.0f;
Rect holdToggle();
// Intro, Fill, Ending: small buttons under the voicing buttons, on the same columns, clear
// of the screw in the corner.
inline const RowPlan sectionRow { { 56.0f, 712.0f, 292.0f, 20.0f }, 8.0f, Overflow::shrink };
constexpr int sectionButtonCount = 3;
Rect sectionButton (int button);
// Every rectangle above with what its control will draw, those still to come: pills and
// toggles cast their shadows and glows as today's do.
std::vector<Rect> comingControlAreas();

} // namespace tessarel::Layout
