/*
 * Paints the panel's controls (pill buttons, chord strips, pattern cards, knobs and lamp toggles)
 * onto a juce::Graphics in design units, and answers which part of a strip a point falls in. Each
 * draw function asks Layout for its geometry, often in a form that depends on whether the control
 * is lit, so a pressed control and its shadow move together. Raised controls paint a shadow first,
 * inside a saved graphics state whose clip Overdraw narrows, and then the face over it. The
 * painters keep no state between calls: everything they show comes in as arguments.
 */
#include "editor/Controls.h"

#include "editor/Fonts.h"
#include "editor/Layout.h"
#include "editor/Overdraw.h"
#include "editor/Palette.h"

#include <cmath>

namespace tessarel::Controls
{
using juce::Colour;
using juce::ColourGradient;
using juce::Rectangle;

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The gradient runs from the top edge to the bottom edge at one x, so the colour changes only
    // with height.
    void fillVerticalGradient (juce::Graphics& g, Rectangle<float> area, Colour top, Colour bottom, float cornerRadius)
    {
        g.setGradientFill (ColourGradient (top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false));
        g.fillRoundedRectangle (area, cornerRadius);
    }
} // namespace

// Left and top edges count, right and bottom do not. For an area with x from 0 to 10, x = 10
// misses, so a neighbour that starts at 10 is the only control to take it.
bool containsPoint (Rectangle<float> area, juce::Point<float> p) noexcept
{
    return area.getX() <= p.x && p.x < area.getRight() && area.getY() <= p.y && p.y < area.getBottom();
}

//==============================================================================
void drawPillButton (juce::Graphics& g, Rectangle<float> bounds, bool active, const juce::String& text, float fontHeight)
{
    // Pressed in, the face sits two units lower and loses its shadow.
    const auto faceArea = active ? bounds.translated (0.0f, 2.0f) : bounds;
    const float x = faceArea.getX(), y = faceArea.getY(), w = faceArea.getWidth(), h = faceArea.getHeight();

    // A default gradient is made here so both branches can assign the gold or the dark face before
    // the single fill below.
    ColourGradient face;
    if (active)
    {
        face = ColourGradient (Palette::lightGold, x, y, Colour (0xFFA9853F), x, y + h, false);
        face.addColour (0.5, Palette::gold);
    }
    else
    {
        {
            // The shadow is painted inside this block so that the clip set for it ends when the
            // saved state is restored, before the face is filled.
            const juce::Graphics::ScopedSaveState shadowOnly (g);
            Overdraw::clipToShadowBelow (g, { x, y, w, h }, pillCornerRadius, y + h + 3.0f);
            g.setColour (Palette::black);
            // The shadow is the face's own shape moved three units down, so only a band below the
            // face shows.
            g.fillRoundedRectangle (x, y + 3.0f, w, h, pillCornerRadius);
        }
        face = ColourGradient (Colour (0xFF2C2924), x, y, Colour (0xFF121110), x, y + h, false);
    }

    g.setGradientFill (face);
    g.fillRoundedRectangle (x, y, w, h, pillCornerRadius);

    g.setColour (active ? Palette::paleGold : Palette::idleRim);
    // The rim is inset half a unit so that a 1-unit stroke falls on whole units; jmax keeps the
    // width and height from going negative on a pill less than one unit across.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), pillCornerRadius, 1.0f);

    g.setColour (Palette::white.withAlpha (active ? 0.5f : 0.08f));
    // A highlight line along the top edge, 8 units in from each side, much brighter when active.
    g.drawLine (x + 8.0f, y + 1.5f, x + w - 8.0f, y + 1.5f, 1.0f);

    if (active)
    {
        g.setColour (Palette::gold.withAlpha ((juce::uint8) 64));
        // The gold glow is drawn 2 units outside the face on every side, so it lies beyond the
        // pill's own bounds.
        g.drawRoundedRectangle (x - 2.0f, y - 2.0f, juce::jmax (0.0f, w + 4.0f), juce::jmax (0.0f, h + 4.0f), 10.0f, 2.0f);
    }

    g.setColour (active ? Palette::ink : Palette::idleText);
    g.setFont (legible (g, sansFont (fontHeight, juce::Font::bold)));
    drawSpelledText (g, text, Rectangle<float> (x, y, w, h), juce::Justification::centred);
}

//==============================================================================
juce::String keySelectorText (int key)
{
    // fromUTF8 is used for both parts so that multi-byte characters in the note name and in the
    // appended mark are read as UTF-8.
    return juce::String::fromUTF8 (flatNoteName (key).c_str()) + utf8 (" \xe2\x96\xbe");
}

//==============================================================================
juce::Font chordNameFont (const juce::String& name, float width)
{
    // The name starts at 32 units and shrinks only if it overflows the room left after both
    // margins.
    auto font = serifFont (32.0f);
    const float room = width - 2.0f * chordNameMargin, needed = stringWidth (font, name);
    // The size is cut in proportion to the overflow, with 2% extra. For a strip 100 wide the room
    // is 100 − 18 = 82; a name 100 wide at 32 gets 32 × 82 / 100 × 0.98 ≈ 25.7. An empty name
    // measures 0 and keeps 32, so there is no division by zero.
    if (needed > room)
        font = serifFont (32.0f * room / needed * 0.98f);
    return font;
}

int chordStripVariantAt (juce::Point<float> p, bool notesView)
{
    // In the chord view only the height decides: a point exactly on the boundary counts as chord
    // (0), and only points strictly below it count as bass (1).
    if (! notesView)
        return p.y > Layout::stripBassBoundary ? 1 : 0;

    // Above the first cell the truncation lands on row 0 as well, so the labels play the top note.
    const int row = juce::jlimit (0, 5, (int) ((p.y - Layout::stripCellsTop) / Layout::stripCellRowHeight));
    // Rows 0..5 become variants 2..7. A point one and a half rows below the first cell truncates
    // to row 1 and gives 3; anything below the sixth row is clamped to row 5 and gives 7.
    return row + 2;
}

// Paint order matters: shadows, then the ivory face, then the lit glow and cap, the numeral, the
// name and the rule, and last the view-specific boxes or cells on top.
void drawChordStrip (juce::Graphics& g, int strip, const StripLabel& label, bool lit, bool notesView, int markedCell)
{
    // The parts depend on lit, so a lit strip gets geometry that is already moved into its pressed
    // position.
    const auto parts = Layout::stripParts (strip, lit);
    const auto& face = parts.face;

    // Lit, it is pressed down into the case: lower, and without the shadow under the key.
    if (! lit)
    {
        const juce::Graphics::ScopedSaveState shadowOnly (g);
        // The shadow's clip reaches down to the bottom of the far shadow, the lower of the two
        // layers drawn here.
        Overdraw::clipToShadowBelow (g, face, stripCornerRadius, parts.farShadow.getBottom());
        g.setColour (Colour (0xFF6E6250));
        g.fillRoundedRectangle (parts.nearShadow, stripCornerRadius);
        g.setColour (Palette::black.withAlpha (0.6f));
        g.fillRoundedRectangle (parts.farShadow, stripCornerRadius);
    }

    fillVerticalGradient (g, face, Colour (0xFFF5EFE2), Colour (0xFFE9E0CC), stripCornerRadius);

    if (lit)
    {
        g.setColour (Palette::gold.withAlpha (0.35f));
        g.drawRoundedRectangle (parts.outerGlow, 15.0f, 4.0f);
        g.setColour (Palette::gold);
        g.drawRoundedRectangle (parts.innerGlow, 13.0f, 2.0f);
        // A warm cap, drawn over the face with the same corner radius, marks the lit strip.
        fillVerticalGradient (g, parts.cap, Colour (0xFFF6DFAE), Colour (0xFFF5EFE2), stripCornerRadius);
    }

    g.setColour (Palette::bronze);
    g.setFont (legible (g, monoFont (10.0f, juce::Font::bold)));
    drawSpelledText (g, label.numeral, parts.numeral, juce::Justification::centred);

    // A coloured name ("E♭madd9") may need more room than the ivory has: it is set smaller
    // rather than cut short.
    g.setColour (Palette::ink);
    // The font is worked out from the width of the name's own box, so the margin rule in
    // chordNameFont applies to that box and not to the whole strip.
    g.setFont (legible (g, chordNameFont (label.chordName, parts.name.getWidth())));
    drawSpelledText (g, label.chordName, parts.name, juce::Justification::centred);

    g.setColour (Palette::black.withAlpha (0.08f));
    g.drawLine (parts.rule, 1.0f);

    if (! notesView)
    {
        const auto& chordBox = parts.chordBox;
        fillVerticalGradient (g, chordBox,
                              lit ? Palette::gold.withAlpha (0.65f) : Palette::ink.withAlpha (0.07f),
                              lit ? Palette::gold.withAlpha (0.25f) : Palette::ink.withAlpha (0.03f), 8.0f);
        g.setColour (Colour (0xFF6B5A3C));
        g.setFont (legible (g, sansFont (9.0f, juce::Font::bold)));
        // The chord box is gold when lit and a faint ink tint otherwise; the bass box below it
        // stays unlit in both cases.
        drawTrackedText (g, "CHORD", chordBox, 0.3f, juce::Justification::centred);

        const auto& bassBox = parts.bassBox;
        g.setColour (Palette::ink.withAlpha (0.06f));
        g.fillRoundedRectangle (bassBox, 8.0f);
        g.setColour (Palette::ink.withAlpha (0.12f));
        g.drawRoundedRectangle (bassBox, 8.0f, 1.0f);
        g.setColour (Colour (0xFF7D7466));
        g.setFont (legible (g, sansFont (9.0f, juce::Font::bold)));
        drawSpelledText (g, utf8 ("BASS \xc2\xb7 ") + label.bass, bassBox, juce::Justification::centred);
        // The chord view ends here, so the six note cells are drawn only in the notes view.
        return;
    }

    g.setFont (legible (g, monoFont (11.0f, juce::Font::bold)));
    // The font is set once before the loop because every cell label uses it.
    for (int m = 0; m < 6; ++m)
    {
        const auto cell = parts.cell (m);
        // A markedCell of −1, or any value outside 0..5, matches no cell, so all six stay plain.
        const bool highlighted = m == markedCell;

        g.setColour (highlighted ? Palette::ink : Palette::ink.withAlpha (0.06f));
        g.fillRoundedRectangle (cell, 6.0f);
        g.setColour (highlighted ? Colour (0xFFF6D48F) : Colour (0xFF4A4237));
        // cellLabels is indexed from 0 to 5, so it must hold at least six entries.
        drawSpelledText (g, label.cellLabels[(size_t) m], cell, juce::Justification::centred);
    }
}

//==============================================================================
float patternStepLevel (const StylePattern& pattern, int step)
{
    // The three lines are indexed by the same step, so each must be at least pattern.steps long.
    const char chord = pattern.chordLine[step];
    const char bass = pattern.bassLine[step];
    const char arp = pattern.arpLine[step];

    // Chord hits stand tallest, then arpeggio tones by their height in the chord, then the
    // bass; held chords and rests are the low stubs between them.
    if (chord == 'X') return 1.0f;
    // The first matching test wins: a chord hit outranks an arpeggio digit on the same step, and a
    // digit outranks the bass.
    if (chord == 'x') return 0.62f;
    // Each digit adds 0.13: '0' gives 0.35 and '2' gives 0.35 + 0.26 = 0.61.
    if (arp >= '0' && arp <= '9') return 0.35f + 0.13f * (float) (arp - '0');
    // Any bass character other than '-' or '.' counts as a bass note.
    if (bass != '-' && bass != '.') return 0.42f;
    // A held chord (0.22) stays just above the 0.2 threshold that drawPatternCard uses for colour,
    // and a rest (0.14) falls below it.
    if (chord == '-') return 0.22f;
    return 0.14f;
}

// The card's frame, title and rhythm bars all come from Layout::cardParts, which takes selected
// into account. The bars are always drawn; only the title text depends on the clip.
void drawPatternCard (juce::Graphics& g, int card, const StyleGenre& genre, bool selected, int playheadStep,
                      const ClipMap& clip)
{
    const auto parts = Layout::cardParts (card, selected);
    const auto& face = parts.face;

    if (selected)
    {
        fillVerticalGradient (g, face, Colour (0xFF2A241A), Colour (0xFF1A1712), cardCornerRadius);
        g.setColour (Palette::gold);
        g.drawRoundedRectangle (face, cardCornerRadius, 1.5f);
        g.setColour (Palette::gold.withAlpha (0.18f));
        g.drawRoundedRectangle (parts.glow, 12.0f, 3.0f);
    }
    else
    {
        {
            const juce::Graphics::ScopedSaveState shadowOnly (g);
            Overdraw::clipToShadowBelow (g, face, cardCornerRadius, parts.shadow.getBottom());
            g.setColour (Palette::black);
            g.fillRoundedRectangle (parts.shadow, cardCornerRadius);
        }
        fillVerticalGradient (g, face, Colour (0xFF181613), Colour (0xFF121110), cardCornerRadius);
        g.setColour (Palette::hairline);
        g.drawRoundedRectangle (face, cardCornerRadius, 1.0f);
    }

    // The title line; a moving playhead leaves it alone.
    const bool titleShows = clip.shows (parts.titleArea);

    // The "Off" card draws a frame and words only, with no rhythm bars, and so never reads
    // genre.patterns.
    if (card == noPattern)
    {
        if (! titleShows)
            return;
        g.setColour (selected ? Palette::paleGold : Palette::muted);
        g.setFont (legible (g, sansFont (13.0f, juce::Font::bold)));
        g.drawText ("Off", parts.title, juce::Justification::left);
        juce::GlyphArrangement subtitle;
        // One line at most, and the letters may narrow to 70% of their width before the text is
        // cut.
        subtitle.addFittedText (legible (g, sansFont (10.0f)), "play the strips yourself", parts.subtitle.getX(), parts.subtitle.getY(),
                                parts.subtitle.getWidth(), parts.subtitle.getHeight(), juce::Justification::left, 1, 0.7f);
        g.setColour (Palette::muted);
        subtitle.draw (g);
        return;
    }

    // Any card other than noPattern indexes the genre's patterns directly, so card must be a valid
    // pattern index.
    const auto& pattern = genre.patterns[(size_t) card];
    const auto& title = parts.title;

    if (titleShows)
    {
        const auto tagFont = legible (g, monoFont (9.5f));
        const auto tag = juce::String::fromUTF8 (pattern.tag);
        g.setColour (Palette::muted);
        g.setFont (tagFont);
        g.drawText (tag, title, juce::Justification::right);

        // Long names ("Ballad Voices", "Log Drum Keys") would run into the tag, so the name keeps
        // to the room the tag leaves and narrows its letters a little when it must.
        const float nameWidth = juce::jmax (0.0f, title.getWidth() - stringWidth (tagFont, tag) - 6.0f);
        juce::GlyphArrangement name;
        // The name is fitted into nameWidth, which is the title width less the tag's width and a
        // 6-unit gap, and never below 0.
        name.addFittedText (legible (g, sansFont (13.0f, juce::Font::bold)), juce::String::fromUTF8 (pattern.name), title.getX(), title.getY(),
                            nameWidth, title.getHeight(), juce::Justification::left, 1, 0.7f);
        g.setColour (Colour (0xFFECE6D8));
        name.draw (g);
    }

    // The rhythm area is shared evenly between the steps: 160 units over 16 steps gives slots of
    // 10 units.
    const float slot = parts.rhythmWidth / (float) pattern.steps;

    for (int s = 0; s < pattern.steps; ++s)
    {
        const float level = patternStepLevel (pattern, s);
        const float h = parts.rhythmHeight * level;

        // The playhead is shown only on the selected card. A playheadStep of −1 matches no step.
        if (selected && s == playheadStep)
            g.setColour (Palette::white);
        else if (level > 0.2f)
            g.setColour (selected ? Palette::gold : Palette::muted);
        else
            g.setColour (Palette::hairline);

        // Bars stand on the baseline and rise by their level. Each is 2.5 units narrower than its
        // slot, which leaves the gaps between bars (7.5 wide in a 10-unit slot).
        g.fillRoundedRectangle (parts.rhythmLeft + (float) s * slot, parts.baseline - h, slot - 2.5f, h, 1.5f);
    }
}

//==============================================================================
namespace
{
    constexpr float knobStartAngle = -2.3561945f;  // −135°, the pointer at 0

    // The knob's rings around its centre, outside in.
    constexpr float arcRadius = 37.0f, bezelRadius = 34.0f, rimRadius = 33.0f, wellRadius = 31.0f, shadowRadius = 30.0f;
    constexpr float ringRadius = 28.0f, capRadius = 23.0f;
    // How far the drop shadow's centre sits below the knob's centre, in full-size units.
    constexpr float shadowDrop = 4.0f;

    // The square that bounds a circle of the given radius around centre, as fillEllipse and
    // addPieSegment expect.
    Rectangle<float> disc (juce::Point<float> centre, float radius)
    {
        return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
    }
} // namespace

// A value of 0 gives −135°, 0.5 gives 0 (pointing up) and 1 gives 1.5π − 0.75π = +135°, so the
// range 0..1 sweeps 270°.
float knobAngle (float value) noexcept
{
    return value * 1.5f * juce::MathConstants<float>::pi + knobStartAngle;
}

// All sizes here are the full-size radii multiplied by the layout scale s, so a smaller knob keeps
// the same proportions.
void drawKnob (juce::Graphics& g, int knob, float value, const juce::String& label)
{
    const auto centre = Layout::knobCentre (knob);
    const float cx = centre.x, cy = centre.y;
    // Every ring, tooth and stroke scales with the knob's square; at full size s is 1.
    const float s = Layout::knobScale (knob);

    {
        // The cap hides the middle of everything under it, where all 48 teeth meet.
        const juce::Graphics::ScopedSaveState underTheCap (g);
        // Everything drawn until the saved state is restored misses the cap's disc. The cap itself
        // is filled after the restore, so the exclusion does not apply to it.
        Overdraw::excludeInteriorOfDisc (g, centre, capRadius * s);

        g.setColour (Palette::black.withAlpha ((juce::uint8) 178));
        g.fillEllipse (disc (centre.translated (0.0f, shadowDrop * s), shadowRadius * s));

        // Discs from largest to smallest, each painted over the last, so only rings remain: 34 −
        // 33 leaves a 1-unit bezel, and 33 − 31 a 2-unit gold rim around the dark well.
        g.setColour (Colour (0xFF6E4C1C));
        g.fillEllipse (disc (centre, bezelRadius * s));
        g.setColour (Palette::gold);
        g.fillEllipse (disc (centre, rimRadius * s));
        g.setColour (Colour (0xFF0C0B0A));
        g.fillEllipse (disc (centre, wellRadius * s));

        // Knurling: 48 alternating teeth.
        constexpr float toothAngle = 0.1308997f;
        const auto ring = disc (centre, ringRadius * s);
        // Teeth start every 1/48 of a turn, and each covers toothAngle from its start. Odd teeth
        // are lighter than even ones, so the colours alternate around the ring.
        for (int j = 0; j < 48; ++j)
        {
            const float from = juce::MathConstants<float>::twoPi * (float) j / 48.0f;
            juce::Path tooth;
            // An inner proportion of 0 makes each tooth a full wedge to the centre; the cap later
            // covers that middle.
            tooth.addPieSegment (ring, from, from + toothAngle, 0.0f);
            g.setColour (j % 2 == 1 ? Colour (0xFF3B3229) : Palette::black);
            g.fillPath (tooth);
        }
    }

    // The cap: opaque colours only, so it covers whatever lies under it. Its light comes from
    // the upper left.
    g.setGradientFill (ColourGradient (Colour (0xFF5A4C3E), cx - 9.8f * s, cy - 12.6f * s, Colour (0xFF1C1712), cx + 16.8f * s, cy + 19.6f * s, true));
    // The radial gradient starts up and to the left of the centre, which puts the bright spot of
    // the cap on that side.
    g.fillEllipse (disc (centre, capRadius * s));

    const float theta = knobAngle (value);
    juce::Path arc;
    // The value arc runs clockwise from the start angle to the pointer's angle, outside the bezel
    // at radius 37. At value 0 it has no length.
    arc.addCentredArc (cx, cy, arcRadius * s, arcRadius * s, 0.0f, knobStartAngle, theta, true);
    g.setColour (Palette::gold.withAlpha ((juce::uint8) 217));
    g.strokePath (arc, juce::PathStrokeType (2.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // sin and −cos turn an angle measured clockwise from up into a direction on screen, where y
    // grows downward: at θ = 0 this gives (0, −1), straight up.
    const float sx = std::sin (theta), sy = -std::cos (theta);
    g.setColour (Palette::paleGold);
    // The pointer runs from 7 to 22 units out, so it stays inside the cap, whose radius is 23.
    g.drawLine (cx + 7.0f * s * sx, cy + 7.0f * s * sy, cx + 22.0f * s * sx, cy + 22.0f * s * sy, 3.0f * s);

    // A long value ("Bright 19.8 kHz") narrows its letters a little rather than reach into the
    // next knob's label.
    // One still too long loses its leading word, the tone's character ("Bright 19.8 kHz" reads
    // "19.8 kHz"): the number is what the turn changes.
    const auto box = Layout::knobLabel (knob);
    const auto font = legible (g, sansFont (9.5f * s, juce::Font::bold));
    constexpr float narrowest = 0.7f;
    auto shown = label;
    // The test uses the width the label would have at the narrowest letters addFittedText allows.
    // Leading words are dropped only while there is still a space, so a single long word is left
    // for addFittedText to squeeze or cut.
    while (stringWidth (font, shown) * narrowest > box.getWidth() && shown.containsChar (' '))
        shown = shown.fromFirstOccurrenceOf (" ", false, false).trimStart();
    juce::GlyphArrangement text;
    text.addFittedText (font, shown, box.getX(), box.getY(), box.getWidth(), box.getHeight(), juce::Justification::centred, 1,
                        narrowest);
    g.setColour (Palette::muted);
    text.draw (g);
}

//==============================================================================
namespace
{
    // The amber lamp of the toggles, glowing when on; topLeft is the corner of its 8-unit bulb.
    void drawLamp (juce::Graphics& g, juce::Point<float> topLeft, bool on)
    {
        // When on, an 18-unit halo is drawn 5 units up and left of the bulb's corner, so both
        // share the centre topLeft + (4, 4).
        if (on)
        {
            g.setColour (Palette::amber.withAlpha (0.3f));
            g.fillEllipse (topLeft.x - 5.0f, topLeft.y - 5.0f, 18.0f, 18.0f);
            g.setColour (Palette::amber);
        }
        else
        {
            g.setColour (Colour (0xFF3A2A14));
        }
        g.fillEllipse (topLeft.x, topLeft.y, 8.0f, 8.0f);
    }
} // namespace

void drawCaptureButton (juce::Graphics& g, bool lit)
{
    const auto parts = Layout::captureParts();

    g.setColour (Palette::muted);
    g.setFont (legible (g, sansFont (9.5f, juce::Font::bold)));
    drawTrackedText (g, "TAKE", parts.caption, 0.3f, juce::Justification::left);

    // Only the top colour of the face changes with lit; the bottom stays the same in both states.
    fillVerticalGradient (g, parts.face, Colour (lit ? 0xFF2A241A : 0xFF1C1A17), Colour (0xFF121110), pillCornerRadius);
    g.setColour (lit ? Palette::gold : Palette::idleRim);
    // The face is reduced by half a unit so the 1-unit rim falls on whole units, as in
    // drawPillButton.
    g.drawRoundedRectangle (parts.face.reduced (0.5f), pillCornerRadius, 1.0f);

    drawLamp (g, parts.lamp, lit);

    g.setColour (lit ? Palette::paleGold : Palette::idleText);
    g.setFont (legible (g, sansFont (10.5f, juce::Font::bold)));
    drawTrackedText (g, "CAPTURE MIDI", parts.text, 0.22f, juce::Justification::left);
}

namespace
{
    // Shared by the hold and sustain toggles. It follows the same shadow-then-face order as the
    // pills, with the shadow only when off, because Layout supplies on-dependent parts for the
    // pressed position.
    void drawLampToggle (juce::Graphics& g, const Layout::LampButtonParts& parts, bool on, const char* text, float fontHeight)
    {
        const auto& face = parts.face;
        if (! on)
        {
            const juce::Graphics::ScopedSaveState shadowOnly (g);
            Overdraw::clipToShadowBelow (g, face, sustainCornerRadius, parts.shadow.getBottom());
            g.setColour (Palette::black);
            g.fillRoundedRectangle (parts.shadow, sustainCornerRadius);
        }

        fillVerticalGradient (g, face, Colour (on ? 0xFF2A241A : 0xFF1C1A17), Colour (0xFF121110), sustainCornerRadius);
        g.setColour (on ? Palette::gold : Palette::idleRim);
        g.drawRoundedRectangle (face, sustainCornerRadius, 1.2f);

        drawLamp (g, parts.lamp, on);

        g.setColour (on ? Palette::paleGold : Palette::idleText);
        g.setFont (legible (g, sansFont (fontHeight, juce::Font::bold)));
        drawTrackedText (g, text, parts.text, 0.26f, juce::Justification::left);
    }
} // namespace

// Hold and sustain differ only in their Layout parts, their text and their font height (11 against
// 12).
void drawHoldToggle (juce::Graphics& g, bool on)
{
    drawLampToggle (g, Layout::holdParts (on), on, "HOLD", 11.0f);
}

void drawSectionButton (juce::Graphics& g, juce::Rectangle<float> bounds, Section section, bool playing, bool queued)
{
    const juce::String name (sectionName (section));
    // A queued section gets a UTF-8 mark added to its name, and only playing lights the pill, so a
    // button can be both lit and marked.
    drawPillButton (g, bounds, playing, queued ? name + juce::String::fromUTF8 ("\xe2\x80\xa6") : name, 10.5f);
}

void drawSustainToggle (juce::Graphics& g, bool on)
{
    drawLampToggle (g, Layout::sustainParts (on), on, "SUSTAIN", 12.0f);
}

} // namespace tessarel::Controls
