#include "editor/Controls.h"

#include "editor/Fonts.h"
#include "editor/Overdraw.h"
#include "editor/Palette.h"
#include "processor/Parameters.h"

#include <cmath>

namespace tessarel::Controls
{
using juce::Colour;
using juce::ColourGradient;
using juce::Rectangle;

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    void fillVerticalGradient (juce::Graphics& g, Rectangle<float> area, Colour top, Colour bottom, float cornerRadius)
    {
        g.setGradientFill (ColourGradient (top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false));
        g.fillRoundedRectangle (area, cornerRadius);
    }
} // namespace

bool containsPoint (Rectangle<float> area, juce::Point<float> p) noexcept
{
    return area.getX() <= p.x && p.x < area.getRight() && area.getY() <= p.y && p.y < area.getBottom();
}

//==============================================================================
void drawPillButton (juce::Graphics& g, Rectangle<float> bounds, bool active, const juce::String& text, float fontHeight)
{
    // Pressed in, the face sits two units lower and loses its shadow.
    const auto faceArea = pillFace (bounds, active);
    const float x = faceArea.getX(), y = faceArea.getY(), w = faceArea.getWidth(), h = faceArea.getHeight();

    ColourGradient face;
    if (active)
    {
        face = ColourGradient (Palette::lightGold, x, y, Colour (0xFFA9853F), x, y + h, false);
        face.addColour (0.5, Palette::gold);
    }
    else
    {
        {
            const juce::Graphics::ScopedSaveState shadowOnly (g);
            Overdraw::clipToShadowBelow (g, { x, y, w, h }, pillCornerRadius, y + h + 3.0f);
            g.setColour (Palette::black);
            g.fillRoundedRectangle (x, y + 3.0f, w, h, pillCornerRadius);
        }
        face = ColourGradient (Colour (0xFF2C2924), x, y, Colour (0xFF121110), x, y + h, false);
    }

    g.setGradientFill (face);
    g.fillRoundedRectangle (x, y, w, h, pillCornerRadius);

    g.setColour (active ? Palette::paleGold : Palette::idleRim);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), pillCornerRadius, 1.0f);

    g.setColour (Palette::white.withAlpha (active ? 0.5f : 0.08f));
    g.drawLine (x + 8.0f, y + 1.5f, x + w - 8.0f, y + 1.5f, 1.0f);

    if (active)
    {
        g.setColour (Palette::gold.withAlpha ((juce::uint8) 64));
        g.drawRoundedRectangle (x - 2.0f, y - 2.0f, juce::jmax (0.0f, w + 4.0f), juce::jmax (0.0f, h + 4.0f), 10.0f, 2.0f);
    }

    g.setColour (active ? Palette::ink : Palette::idleText);
    g.setFont (sansFont (fontHeight, juce::Font::bold));
    g.drawText (text, Rectangle<float> (x, y, w, h), juce::Justification::centred);
}

Rectangle<float> pillFace (Rectangle<float> bounds, bool active)
{
    return active ? bounds.translated (0.0f, 2.0f) : bounds;
}

//==============================================================================
juce::String keySelectorText (int key)
{
    return juce::String::fromUTF8 (flatNoteName (key).c_str()) + utf8 (" \xe2\x96\xbe");
}

void drawKeySelector (juce::Graphics& g, Rectangle<float> bounds, int key)
{
    drawPillButton (g, bounds, false, keySelectorText (key), 13.0f);
}

void drawModeToggle (juce::Graphics& g, Rectangle<float> bounds, bool minor)
{
    drawPillButton (g, bounds, minor, minor ? "minor" : "major", 11.5f);
}

void drawViewButtons (juce::Graphics& g, Rectangle<float> chordsBounds, Rectangle<float> notesBounds, bool notesView)
{
    drawPillButton (g, chordsBounds, ! notesView, "CHORDS", 11.0f);
    drawPillButton (g, notesBounds, notesView, "NOTES", 11.0f);
}

//==============================================================================
Rectangle<float> chordStripBounds (int strip)
{
    return { stripLeft + stripPitch * (float) strip, stripRestTop, stripWidth, stripHeight };
}

Rectangle<float> chordStripFace (int strip, bool lit)
{
    return chordStripBounds (strip).withY (lit ? stripLitTop : stripRestTop);
}

int chordStripVariantAt (juce::Point<float> p, bool notesView)
{
    if (! notesView)
        return p.y > stripBassBoundary ? 1 : 0;

    // Above the first cell the truncation lands on row 0 as well, so the labels play the top note.
    const int row = juce::jlimit (0, 5, (int) ((p.y - stripCellsTop) / stripCellRowHeight));
    return row + 2;
}

void drawChordStrip (juce::Graphics& g, int strip, const StripLook& look)
{
    const float x = stripLeft + stripPitch * (float) strip;
    const float w = stripWidth;
    float top = stripRestTop;

    if (look.lit)
    {
        // Pressed down into the case: lower, and without the shadow under the key.
        top = stripLitTop;
    }
    else
    {
        const juce::Graphics::ScopedSaveState shadowOnly (g);
        Overdraw::clipToShadowBelow (g, chordStripFace (strip, false), stripCornerRadius, 124.0f + stripHeight);
        g.setColour (Colour (0xFF6E6250));
        g.fillRoundedRectangle (x, 118.0f, w, stripHeight, 12.0f);
        g.setColour (Palette::black.withAlpha (0.6f));
        g.fillRoundedRectangle (x, 124.0f, w, stripHeight, 12.0f);
    }

    fillVerticalGradient (g, { x, top, w, stripHeight }, Colour (0xFFF5EFE2), Colour (0xFFE9E0CC), 12.0f);

    if (look.lit)
    {
        g.setColour (Palette::gold.withAlpha (0.35f));
        g.drawRoundedRectangle (x - 4.0f, top - 4.0f, w + 8.0f, stripHeight + 8.0f, 15.0f, 4.0f);
        g.setColour (Palette::gold);
        g.drawRoundedRectangle (x - 1.0f, top - 1.0f, w + 2.0f, stripHeight + 2.0f, 13.0f, 2.0f);
        fillVerticalGradient (g, { x, top, w, 78.0f }, Colour (0xFFF6DFAE), Colour (0xFFF5EFE2), 12.0f);
    }

    g.setColour (Palette::bronze);
    g.setFont (monoFont (10.0f, juce::Font::bold));
    g.drawText (look.numeral, Rectangle<float> (x, top + 10.0f, w, 30.0f), juce::Justification::centred);

    g.setColour (Palette::ink);
    g.setFont (serifFont (32.0f));
    g.drawText (look.chordName, Rectangle<float> (x, top + 26.0f, w, 52.0f), juce::Justification::centred);

    g.setColour (Palette::black.withAlpha (0.08f));
    g.drawLine (x + 6.0f, top + 78.0f, x + w - 6.0f, top + 78.0f, 1.0f);

    const float bx = x + 6.0f, by = top + 84.0f, bw = w - 12.0f;

    if (! look.notesView)
    {
        const Rectangle<float> chordBox { bx, by, bw, stripBassBoundary - stripCellsTop };
        fillVerticalGradient (g, chordBox,
                              look.lit ? Palette::gold.withAlpha (0.65f) : Palette::ink.withAlpha (0.07f),
                              look.lit ? Palette::gold.withAlpha (0.25f) : Palette::ink.withAlpha (0.03f), 8.0f);
        g.setColour (Colour (0xFF6B5A3C));
        g.setFont (sansFont (9.0f, juce::Font::bold));
        drawTrackedText (g, "CHORD", chordBox, 0.3f, juce::Justification::centred);

        const Rectangle<float> bassBox { bx, by + 163.6f, bw, 102.4f };
        g.setColour (Palette::ink.withAlpha (0.06f));
        g.fillRoundedRectangle (bassBox, 8.0f);
        g.setColour (Palette::ink.withAlpha (0.12f));
        g.drawRoundedRectangle (bassBox, 8.0f, 1.0f);
        g.setColour (Colour (0xFF7D7466));
        g.setFont (sansFont (9.0f, juce::Font::bold));
        const auto root = juce::String::fromUTF8 (chordRootName (look.chordName.toStdString()).c_str());
        g.drawText (utf8 ("BASS \xc2\xb7 ") + root, bassBox, juce::Justification::centred);
        return;
    }

    g.setFont (monoFont (11.0f, juce::Font::bold));
    for (int m = 0; m < 6; ++m)
    {
        const Rectangle<float> cell { bx, by + stripCellPitch * (float) m, bw, stripCellHeight };
        const bool highlighted = look.lit && look.pressedVariant == m + 2;

        g.setColour (highlighted ? Palette::ink : Palette::ink.withAlpha (0.06f));
        g.fillRoundedRectangle (cell, 6.0f);
        g.setColour (highlighted ? Colour (0xFFF6D48F) : Colour (0xFF4A4237));
        g.drawText (juce::String (noteLabel (look.cells[(size_t) m])), cell, juce::Justification::centred);
    }
}

//==============================================================================
static std::vector<Rectangle<float>> measureStyleTabRow()
{
    const auto font = sansFont (11.5f, juce::Font::bold);
    std::vector<Rectangle<float>> row;
    float x = 160.0f;

    for (const auto& genre : getStyleTable().genres)
    {
        const float width = stringWidth (font, juce::String::fromUTF8 (genre.name)) + 26.0f;
        row.emplace_back (x, 500.0f, width, 26.0f);
        x += width + 5.0f;
    }

    return row;
}

const std::vector<Rectangle<float>>& getStyleTabRow()
{
    // The faces cannot change while we run, so the names are measured once.
    static const auto row = measureStyleTabRow();
    return row;
}

Rectangle<float> getStyleTabBounds (int tab)
{
    const auto& row = getStyleTabRow();
    return juce::isPositiveAndBelow (tab, (int) row.size()) ? row[(size_t) tab] : Rectangle<float>();
}

void drawStyleTabs (juce::Graphics& g, int selectedGenre)
{
    for (int i = 0; i < (int) getStyleTable().genres.size(); ++i)
        drawStyleTab (g, i, i == selectedGenre);
}

void drawStyleTab (juce::Graphics& g, int tab, bool active)
{
    drawPillButton (g, getStyleTabRow()[(size_t) tab], active,
                    juce::String::fromUTF8 (getStyleTable().genres[(size_t) tab].name), 11.5f);
}

//==============================================================================
namespace
{
    constexpr float cardLeft = 56.0f;
    constexpr float cardPitch = 141.33333f;
    constexpr float cardWidth = 133.33333f;
    constexpr float cardHeight = 92.0f;
    constexpr float cardTop = 540.0f;
    constexpr float cardSelectedTop = 542.0f;
} // namespace

Rectangle<float> patternCardBounds (int card)
{
    return { cardLeft + cardPitch * (float) card, cardTop, cardWidth, cardHeight };
}

Rectangle<float> patternCardFace (int card, bool selected)
{
    return patternCardBounds (card).withY (selected ? cardSelectedTop : cardTop);
}

float patternStepLevel (const StylePattern& pattern, int step)
{
    const char chord = pattern.chordLine[step];
    const char bass = pattern.bassLine[step];
    const char arp = pattern.arpLine[step];

    // Chord hits stand tallest, then arpeggio tones by their height in the chord, then the
    // bass; held chords and rests are the low stubs between them.
    if (chord == 'X') return 1.0f;
    if (chord == 'x') return 0.62f;
    if (arp >= '0' && arp <= '9') return 0.35f + 0.13f * (float) (arp - '0');
    if (bass != '-' && bass != '.') return 0.42f;
    if (chord == '-') return 0.22f;
    return 0.14f;
}

void drawPatternCard (juce::Graphics& g, int card, const StyleGenre& genre, bool selected, int playheadStep,
                      const ClipMap& clip)
{
    const float x = cardLeft + cardPitch * (float) card;
    const float top = patternCardFace (card, selected).getY();

    if (selected)
    {
        fillVerticalGradient (g, { x, top, cardWidth, cardHeight }, Colour (0xFF2A241A), Colour (0xFF1A1712), cardCornerRadius);
        g.setColour (Palette::gold);
        g.drawRoundedRectangle (x, top, cardWidth, cardHeight, cardCornerRadius, 1.5f);
        g.setColour (Palette::gold.withAlpha (0.18f));
        g.drawRoundedRectangle (x - 3.0f, top - 3.0f, cardWidth + 6.0f, cardHeight + 6.0f, 12.0f, 3.0f);
    }
    else
    {
        {
            const juce::Graphics::ScopedSaveState shadowOnly (g);
            Overdraw::clipToShadowBelow (g, { x, cardTop, cardWidth, cardHeight }, cardCornerRadius, cardTop + 3.0f + cardHeight);
            g.setColour (Palette::black);
            g.fillRoundedRectangle (x, cardTop + 3.0f, cardWidth, cardHeight, cardCornerRadius);
        }
        fillVerticalGradient (g, { x, top, cardWidth, cardHeight }, Colour (0xFF181613), Colour (0xFF121110), cardCornerRadius);
        g.setColour (Palette::hairline);
        g.drawRoundedRectangle (x, top, cardWidth, cardHeight, cardCornerRadius, 1.0f);
    }

    const float tx = x + 12.0f, ty = top + 10.0f, textWidth = cardWidth - 24.0f;
    // The title line; a moving playhead leaves it alone.
    const bool titleShows = clip.shows ({ tx - 2.0f, ty - 2.0f, textWidth + 4.0f, 38.0f });

    if (card == offCard)
    {
        if (! titleShows)
            return;
        g.setColour (selected ? Palette::paleGold : Palette::muted);
        g.setFont (sansFont (13.0f, juce::Font::bold));
        g.drawText ("Off", Rectangle<float> (tx, ty, textWidth, 18.0f), juce::Justification::left);
        g.setColour (Palette::muted);
        g.setFont (sansFont (10.0f));
        g.drawText ("play the strips yourself", Rectangle<float> (tx, ty + 18.0f, textWidth, 16.0f),
                    juce::Justification::left);
        return;
    }

    const auto& pattern = genre.patterns[(size_t) card];
    const Rectangle<float> titleArea { tx, ty, textWidth, 18.0f };

    if (titleShows)
    {
        const auto tagFont = monoFont (9.5f);
        const auto tag = juce::String::fromUTF8 (pattern.tag);
        g.setColour (Palette::muted);
        g.setFont (tagFont);
        g.drawText (tag, titleArea, juce::Justification::right);

        // Long names ("Ballad Voices", "Log Drum Keys") would run into the tag, so the name keeps
        // to the room the tag leaves and narrows its letters a little when it must.
        const float nameWidth = juce::jmax (0.0f, textWidth - stringWidth (tagFont, tag) - 6.0f);
        juce::GlyphArrangement name;
        name.addFittedText (sansFont (13.0f, juce::Font::bold), juce::String::fromUTF8 (pattern.name), tx, ty, nameWidth, 18.0f,
                            juce::Justification::left, 1, 0.7f);
        g.setColour (Colour (0xFFECE6D8));
        name.draw (g);
    }

    const float baseline = ty + 72.0f;
    const float slot = textWidth / (float) pattern.steps;

    for (int s = 0; s < pattern.steps; ++s)
    {
        const float level = patternStepLevel (pattern, s);
        const float h = 46.0f * level;

        if (selected && s == playheadStep)
            g.setColour (Palette::white);
        else if (level > 0.2f)
            g.setColour (selected ? Palette::gold : Palette::muted);
        else
            g.setColour (Palette::hairline);

        g.fillRoundedRectangle (tx + 1.0f + (float) s * slot, baseline - h, slot - 2.5f, h, 1.5f);
    }
}

//==============================================================================
void drawVoicingButtons (juce::Graphics& g, int selectedVoicing)
{
    for (int i = 0; i < 3; ++i)
        drawVoicingButton (g, i, i == selectedVoicing);
}

void drawVoicingButton (juce::Graphics& g, int button, bool active)
{
    static const char* const names[] { "Smooth", "Open", "Wide" };
    drawPillButton (g, voicingBounds[(size_t) button], active, names[button], 11.5f);
}

//==============================================================================
const std::array<KnobEntry, numKnobs>& knobTable()
{
    // A double-click restores the parameter's own default.
    const auto knob = [] (Param param, const char* label)
    {
        const auto& info = parameterInfo (param);
        return KnobEntry { info.id, label, info.defaultValue };
    };
    static const std::array<KnobEntry, numKnobs> table { {
        knob (Param::volume, "VOLUME"),
        knob (Param::reverb, "REVERB"),
        knob (Param::tone, "TONE"),
        knob (Param::humanize, "HUMANIZE") } };
    return table;
}

namespace
{
    constexpr float knobLeft = 936.0f;
    constexpr float knobPitch = 74.0f;
    constexpr float knobCentreY = 534.0f;
    constexpr float knobStartAngle = -2.3561945f;  // −135°, the pointer at 0
    constexpr float capRadius = 23.0f;
} // namespace

Rectangle<float> knobBounds (int knob)
{
    return { knobLeft - 6.0f + knobPitch * (float) knob, 500.0f, 68.0f, 68.0f };
}

juce::Point<float> knobCentre (int knob)
{
    return { knobLeft + knobPitch * (float) knob + 28.0f, knobCentreY };
}

float knobAngle (float value) noexcept
{
    return value * 1.5f * juce::MathConstants<float>::pi + knobStartAngle;
}

void drawKnob (juce::Graphics& g, int knob, float value)
{
    const float kx = knobLeft + knobPitch * (float) knob;
    const auto centre = knobCentre (knob);
    const float cx = centre.x, cy = centre.y;

    {
        // The cap hides the middle of everything under it, where all 48 teeth meet.
        const juce::Graphics::ScopedSaveState underTheCap (g);
        Overdraw::excludeInteriorOfDisc (g, centre, capRadius);

        g.setColour (Palette::black.withAlpha ((juce::uint8) 178));
        g.fillEllipse (kx - 2.0f, 508.0f, 60.0f, 60.0f);

        g.setColour (Colour (0xFF6E4C1C));
        g.fillEllipse (kx - 6.0f, 500.0f, 68.0f, 68.0f);
        g.setColour (Palette::gold);
        g.fillEllipse (kx - 5.0f, 501.0f, 66.0f, 66.0f);
        g.setColour (Colour (0xFF0C0B0A));
        g.fillEllipse (kx - 3.0f, 503.0f, 62.0f, 62.0f);

        // Knurling: 48 alternating teeth.
        constexpr float toothAngle = 0.1308997f;
        for (int j = 0; j < 48; ++j)
        {
            const float from = juce::MathConstants<float>::twoPi * (float) j / 48.0f;
            juce::Path tooth;
            tooth.addPieSegment (kx, 506.0f, 56.0f, 56.0f, from, from + toothAngle, 0.0f);
            g.setColour (j % 2 == 1 ? Colour (0xFF3B3229) : Palette::black);
            g.fillPath (tooth);
        }
    }

    // The cap: opaque colours only, so it covers whatever lies under it.
    g.setGradientFill (ColourGradient (Colour (0xFF5A4C3E), cx - 9.8f, 521.4f, Colour (0xFF1C1712), cx + 16.8f, 553.6f, true));
    g.fillEllipse (cx - capRadius, knobCentreY - capRadius, 2.0f * capRadius, 2.0f * capRadius);

    const float theta = knobAngle (value);
    juce::Path arc;
    arc.addCentredArc (cx, cy, 37.0f, 37.0f, 0.0f, knobStartAngle, theta, true);
    g.setColour (Palette::gold.withAlpha ((juce::uint8) 217));
    g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float sx = std::sin (theta), sy = -std::cos (theta);
    g.setColour (Palette::paleGold);
    g.drawLine (cx + 7.0f * sx, cy + 7.0f * sy, cx + 22.0f * sx, cy + 22.0f * sy, 3.0f);

    g.setColour (Palette::muted);
    g.setFont (sansFont (9.5f, juce::Font::bold));
    g.drawText (knobTable()[(size_t) knob].label, Rectangle<float> (kx - 20.0f, 572.0f, 96.0f, 14.0f),
                juce::Justification::centred);
}

//==============================================================================
Rectangle<float> sustainFace (Rectangle<float> bounds, bool on)
{
    return on ? bounds.translated (0.0f, 2.0f) : bounds;
}

namespace
{
    // The amber lamp of the toggles, glowing when on; topLeft is the corner of its 8-unit bulb.
    void drawLamp (juce::Graphics& g, juce::Point<float> topLeft, bool on)
    {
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

void drawCaptureButton (juce::Graphics& g, Rectangle<float> bounds, bool lit)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (Palette::muted);
    g.setFont (sansFont (9.5f, juce::Font::bold));
    drawTrackedText (g, "TAKE", { x + 2.0f, y - 20.0f, 100.0f, 12.0f }, 0.3f, juce::Justification::left);

    fillVerticalGradient (g, bounds, Colour (lit ? 0xFF2A241A : 0xFF1C1A17), Colour (0xFF121110), pillCornerRadius);
    g.setColour (lit ? Palette::gold : Palette::idleRim);
    g.drawRoundedRectangle (bounds.reduced (0.5f), pillCornerRadius, 1.0f);

    drawLamp (g, { x + 14.0f, y + h * 0.5f - 4.0f }, lit);

    g.setColour (lit ? Palette::paleGold : Palette::idleText);
    g.setFont (sansFont (10.5f, juce::Font::bold));
    drawTrackedText (g, "CAPTURE MIDI", { x + 32.0f, y, w - 36.0f, h }, 0.22f, juce::Justification::left);
}

void drawSustainToggle (juce::Graphics& g, Rectangle<float> bounds, bool on)
{
    const float x = bounds.getX(), w = bounds.getWidth(), h = bounds.getHeight();
    const float top = sustainFace (bounds, on).getY();
    const Colour upper (on ? 0xFF2A241A : 0xFF1C1A17);

    if (! on)
    {
        const juce::Graphics::ScopedSaveState shadowOnly (g);
        Overdraw::clipToShadowBelow (g, { x, top, w, h }, sustainCornerRadius, top + 3.0f + h);
        g.setColour (Palette::black);
        g.fillRoundedRectangle (x, top + 3.0f, w, h, sustainCornerRadius);
    }

    fillVerticalGradient (g, { x, top, w, h }, upper, Colour (0xFF121110), sustainCornerRadius);
    g.setColour (on ? Palette::gold : Palette::idleRim);
    g.drawRoundedRectangle (x, top, w, h, sustainCornerRadius, 1.2f);

    drawLamp (g, { x + 86.0f, top + 18.0f }, on);

    g.setColour (on ? Palette::paleGold : Palette::idleText);
    g.setFont (sansFont (12.0f, juce::Font::bold));
    drawTrackedText (g, "SUSTAIN", { x + 100.0f, top, w - 100.0f, h }, 0.26f, juce::Justification::left);
}

} // namespace tessarel::Controls
