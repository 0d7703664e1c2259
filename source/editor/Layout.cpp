/*
 * Works out the panel's rectangles in design units from the rows and columns that Layout.h
 * defines. Most functions rebuild their row with layRow, shareRow or layColumn on each call and
 * pick one item from it, getting an empty rectangle for any index past the end. The style tabs are
 * measured once from the genre names and kept. The parts functions place the pieces of a card or
 * lamp button relative to its face, and that face sinks while the control is selected or on.
 */
#include "editor/Layout.h"

#include "editor/Fonts.h"
#include "editor/PanelState.h"
#include "harmony/StyleTable.h"

namespace tessarel::Layout
{

Rect cheekArea (Rect cheek) { return cheek.expanded (1.0f); }
Rect screwArea (Point centre) { return { centre.x - 8.0f, centre.y - 8.0f, 16.0f, 16.0f }; }

// A cross six hundredths of the box wide.
Rect sparkleArea()
{
    // k is one hundredth of the emblem's width, the unit sparkleInEmblem is given in. The 10 by 10
    // box is centred on that point.
    const float k = emblem.getWidth() / 100.0f;
    return { emblem.getX() + k * sparkleInEmblem.x - 5.0f, emblem.getY() + k * sparkleInEmblem.y - 5.0f, 10.0f, 10.0f };
}

Rect pillArea (Rect bounds)
{
    // The area reaches 4 units past each side, 2 above and 6 below.
    return { bounds.getX() - 4.0f, bounds.getY() - 2.0f, bounds.getWidth() + 8.0f, bounds.getHeight() + 8.0f };
}

//==============================================================================
namespace
{
    std::vector<Rect> measureStyleTabs()
    {
        const auto font = sansFont (11.5f, juce::Font::bold);
        std::vector<float> widths;
        for (const auto& genre : getStyleTable().genres)
            widths.push_back (stringWidth (font, juce::String::fromUTF8 (genre.name)) + 26.0f);
        return layRow (styleTabRow, widths);
    }
} // namespace

const std::vector<Rect>& styleTabs()
{
    // Measured on the first call only, since the genre names of the style table do not change.
    static const auto row = measureStyleTabs();
    return row;
}

Rect styleTab (int tab)
{
    const auto& row = styleTabs();
    return juce::isPositiveAndBelow (tab, (int) row.size()) ? row[(size_t) tab] : Rect();
}

//==============================================================================
namespace
{
    constexpr float cardSink = 2.0f;
    constexpr float cardTextInset = 12.0f;

    // Picks one item of a row, or nothing past its end.
    Rect itemOf (const std::vector<Rect>& row, int index)
    {
        return juce::isPositiveAndBelow (index, (int) row.size()) ? row[(size_t) index] : Rect();
    }
} // namespace

// The genre's patterns, then "Off".
Rect patternCard (int card)
{
    // The row holds noPattern + 1 cards, shared out across patternCardRow with patternCardGap
    // between them.
    return itemOf (shareRow (patternCardRow, noPattern + 1, patternCardGap), card);
}

Rect patternCardFace (int card, bool selected)
{
    const auto rest = patternCard (card);
    // A selected card sinks cardSink (2 units), and patternCard itself stays where it rests.
    return selected ? rest.withY (rest.getY() + cardSink) : rest;
}

Rect patternCardArea (int card)
{
    const auto rest = patternCard (card);
    // The area reaches 6 units past the top and the sides and 10 below the rest position, which
    // covers a face sunk by 2 and a shadow 3 lower.
    return { rest.getX() - 6.0f, rest.getY() - 6.0f, rest.getWidth() + 12.0f, rest.getHeight() + 16.0f };
}

CardParts cardParts (int card, bool selected)
{
    CardParts p;
    p.face = patternCardFace (card, selected);
    // The shadow keeps to the rest position, so a selected card sits 2 units closer to it.
    p.shadow = patternCard (card).translated (0.0f, 3.0f);
    p.glow = p.face.expanded (3.0f);

    // Text starts 12 units in from the face's left and 10 down. The title is 18 tall with the
    // subtitle under it, and the rhythm stands 46 tall on a baseline 72 below the top of the text.
    const float tx = p.face.getX() + cardTextInset, ty = p.face.getY() + 10.0f, textWidth = p.face.getWidth() - 2.0f * cardTextInset;
    p.title = { tx, ty, textWidth, 18.0f };
    p.subtitle = { tx, ty + 18.0f, textWidth, 16.0f };
    p.titleArea = { tx - 2.0f, ty - 2.0f, textWidth + 4.0f, 38.0f };
    p.rhythmLeft = tx + 1.0f;
    p.rhythmWidth = textWidth;
    p.rhythmHeight = 46.0f;
    p.baseline = ty + 72.0f;
    return p;
}

Rect playheadBarArea (int card, int step, int steps)
{
    // Two units' margin above and below for the antialiased corners.
    const auto parts = cardParts (card, true);
    // Placed on the selected, sunk layout. The rhythm width is split into steps equal slots; with
    // 16 steps, step 0 starts at rhythmLeft and each later step starts one slot further right.
    // Each bar stays half a unit short of the next slot.
    const float slot = parts.rhythmWidth / (float) steps;
    const float left = parts.rhythmLeft + slot * (float) step;
    return { left - 1.0f, parts.baseline - parts.rhythmHeight - 2.0f, slot - 0.5f, parts.rhythmHeight + 4.0f };
}

Rect voicingButton (int button)
{
    // One 84 by 34 button for each voicing label.
    return itemOf (layRow (voicingRow, parameterInfo (Param::voicing).labels.size(), 84.0f, 34.0f), button);
}

Rect colourButton (int button)
{
    return itemOf (layRow (colourRow, numChordColours, 44.0f, 24.0f), button);
}

LampButtonParts captureParts()
{
    const auto b = captureButton;
    LampButtonParts p;
    p.face = b;
    p.shadow = {};
    p.caption = { b.getX() + 2.0f, b.getY() - 20.0f, 100.0f, 12.0f };
    // The lamp point lies 14 units in, 4 above the face's middle height, and the text starts 32
    // units in.
    p.lamp = { b.getX() + 14.0f, b.getY() + b.getHeight() * 0.5f - 4.0f };
    p.text = { b.getX() + 32.0f, b.getY(), b.getWidth() - 36.0f, b.getHeight() };
    return p;
}

//==============================================================================
Rect knob (int index)
{
    return itemOf (layRow (knobRow, (int) knobParameters().size(), knobSize, knobSize), index);
}

float knobScale (int index)
{
    // At full size this is 1; the label and the areas below grow and shrink by it along with the
    // knob.
    return knob (index).getWidth() / knobSize;
}

Point knobCentre (int index)
{
    return knob (index).getCentre();
}

// The label hangs under the square, as wide as the knob's share of the row (its square and a
// gap) short of a unit on either side, so that neighbouring labels never meet; the whole knob
// reaches 16 units past the square on either side; at full size, x = 914 + 74 i, y = 494 to 588.
Rect knobLabel (int index)
{
    const auto k = knob (index);
    const float s = knobScale (index);
    const auto& row = layRow (knobRow, (int) knobParameters().size(), knobSize, knobSize);
    // The pitch is the distance from one knob's left edge to the next; a row of a single knob
    // takes the row's whole width.
    const float pitch = row.size() > 1 ? row[1].getX() - row[0].getX() : knobRow.bounds.getWidth();
    const float share = pitch - 2.0f;
    return { k.getCentreX() - share * 0.5f, k.getBottom() + 4.0f * s, share, 14.0f * s };
}

Rect knobArea (int index)
{
    const auto k = knob (index);
    const float s = knobScale (index);
    // At s = 1 the area is 16 units wider on each side, starts 6 above the square and is 94 tall.
    return { k.getX() - 16.0f * s, k.getY() - 6.0f * s, k.getWidth() + 32.0f * s, 94.0f * s };
}

// The value arc has a radius of 37 around the centre.
Rect knobDialArea (int index)
{
    const auto k = knob (index);
    const float s = knobScale (index);
    // With a radius of 37, the 80-unit box leaves 3 units past the arc on either side.
    return { knobCentre (index).x - 40.0f * s, k.getY() - 6.0f * s, 80.0f * s, 80.0f * s };
}

Rect toggle (int index)
{
    return itemOf (layColumn (toggleColumn, { sustainHeight }, toggleGap), index);
}

// Worked out once when the program starts, and sustainArea is built from it.
const Rect sustainToggle = toggle (0);

Rect toggleArea (Rect t)
{
    return { t.getX() - 4.0f, t.getY() - 4.0f, t.getWidth() + 8.0f, t.getHeight() + 12.0f };
}

const Rect sustainArea = toggleArea (sustainToggle);

LampButtonParts sustainParts (bool on)
{
    LampButtonParts p;
    // Switched on, the face sinks 2 units, and its shadow follows it, 3 further down.
    p.face = on ? sustainToggle.translated (0.0f, 2.0f) : sustainToggle;
    p.shadow = p.face.translated (0.0f, 3.0f);
    p.caption = {};
    p.lamp = { p.face.getX() + 86.0f, p.face.getY() + 18.0f };
    p.text = { p.face.getX() + 100.0f, p.face.getY(), p.face.getWidth() - 100.0f, p.face.getHeight() };
    return p;
}

LampButtonParts holdParts (bool on)
{
    const auto t = holdToggle();
    LampButtonParts p;
    p.face = on ? t.translated (0.0f, 2.0f) : t;
    p.shadow = p.face.translated (0.0f, 3.0f);
    p.caption = {};
    // Unlike the sustain lamp, which is fixed 18 units down, this lamp sits 4 above the face's
    // middle height, so it follows the hold toggle's height.
    p.lamp = { p.face.getX() + 86.0f, p.face.getY() + p.face.getHeight() * 0.5f - 4.0f };
    p.text = { p.face.getX() + 100.0f, p.face.getY(), p.face.getWidth() - 100.0f, p.face.getHeight() };
    return p;
}

//==============================================================================
Rect chordSourceButton (int button)
{
    return itemOf (layRow (chordSourceRow, 2, 76.0f, 20.0f), button);
}

Rect holdToggle()
{
    // The hold toggle is the second item of the column, under sustain.
    return layColumn (toggleColumn, { sustainHeight, holdHeight }, toggleGap)[1];
}

Rect sectionButton (int button)
{
    return itemOf (layRow (sectionRow, sectionButtonCount, 84.0f, 20.0f), button);
}

std::vector<Rect> comingControlAreas()
{
    // Every control the panel has room for is built; the next ones go here.
    return {};
}

} // namespace tessarel::Layout
