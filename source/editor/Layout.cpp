#include "editor/Layout.h"

#include "editor/Fonts.h"
#include "harmony/StyleTable.h"

namespace tessarel::Layout
{

Rect cheekArea (Rect cheek) { return cheek.expanded (1.0f); }
Rect screwArea (Point centre) { return { centre.x - 8.0f, centre.y - 8.0f, 16.0f, 16.0f }; }

// A cross six hundredths of the box wide.
Rect sparkleArea()
{
    const float k = emblem.getWidth() / 100.0f;
    return { emblem.getX() + k * sparkleInEmblem.x - 5.0f, emblem.getY() + k * sparkleInEmblem.y - 5.0f, 10.0f, 10.0f };
}

Rect pillArea (Rect bounds)
{
    return { bounds.getX() - 4.0f, bounds.getY() - 2.0f, bounds.getWidth() + 8.0f, bounds.getHeight() + 8.0f };
}

//==============================================================================
Rect strip (int strip)
{
    return { stripLeft + stripPitch * (float) strip, stripRestTop, stripWidth, stripHeight };
}

Rect stripFace (int index, bool lit)
{
    return strip (index).withY (lit ? stripLitTop : stripRestTop);
}

Rect stripArea (int index)
{
    const auto rest = strip (index);
    return { rest.getX() - 7.0f, 108.0f, rest.getWidth() + 14.0f, 375.0f };
}

StripParts stripParts (int index, bool lit)
{
    StripParts p;
    p.face = stripFace (index, lit);
    const float x = p.face.getX(), top = p.face.getY(), w = p.face.getWidth();

    p.nearShadow = p.face.translated (0.0f, 6.0f);
    p.farShadow = p.face.translated (0.0f, 12.0f);
    p.outerGlow = p.face.expanded (4.0f);
    p.innerGlow = p.face.expanded (1.0f);
    p.cap = p.face.withHeight (78.0f);
    p.numeral = { x, top + 10.0f, w, 30.0f };
    p.name = { x, top + 26.0f, w, 52.0f };
    p.rule = { x + 6.0f, top + 78.0f, x + w - 6.0f, top + 78.0f };

    // Below the rule: the chord and bass boxes, or the six note cells, inset by 6.
    const float bx = x + 6.0f, by = top + (stripCellsTop - stripRestTop), bw = w - 12.0f;
    p.chordBox = { bx, by, bw, stripBassBoundary - stripCellsTop };
    p.bassBox = { bx, by + 163.6f, bw, 102.4f };
    return p;
}

Rect StripParts::cell (int m) const
{
    constexpr float cellPitch = 44.833332f, cellHeight = 41.833332f;
    return { chordBox.getX(), chordBox.getY() + cellPitch * (float) m, chordBox.getWidth(), cellHeight };
}

//==============================================================================
namespace
{
    std::vector<Rect> measureStyleTabs()
    {
        const auto font = sansFont (11.5f, juce::Font::bold);
        std::vector<Rect> row;
        float x = 160.0f;

        for (const auto& genre : getStyleTable().genres)
        {
            const float width = stringWidth (font, juce::String::fromUTF8 (genre.name)) + 26.0f;
            row.emplace_back (x, 500.0f, width, 26.0f);
            x += width + 5.0f;
        }

        return row;
    }
} // namespace

const std::vector<Rect>& styleTabs()
{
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
    constexpr float cardLeft = 56.0f;
    constexpr float cardPitch = 141.33333f;
    constexpr float cardWidth = 133.33333f;
    constexpr float cardHeight = 92.0f;
    constexpr float cardTop = 540.0f;
    constexpr float cardSelectedTop = 542.0f;
    constexpr float cardTextInset = 12.0f;
} // namespace

Rect patternCard (int card)
{
    return { cardLeft + cardPitch * (float) card, cardTop, cardWidth, cardHeight };
}

Rect patternCardFace (int card, bool selected)
{
    return patternCard (card).withY (selected ? cardSelectedTop : cardTop);
}

Rect patternCardArea (int card)
{
    return { cardLeft + cardPitch * (float) card - 6.0f, 534.0f, cardWidth + 12.0f, 108.0f };
}

CardParts cardParts (int card, bool selected)
{
    CardParts p;
    p.face = patternCardFace (card, selected);
    p.shadow = patternCard (card).translated (0.0f, 3.0f);
    p.glow = p.face.expanded (3.0f);

    const float tx = p.face.getX() + cardTextInset, ty = p.face.getY() + 10.0f, textWidth = cardWidth - 2.0f * cardTextInset;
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
    const float slot = parts.rhythmWidth / (float) steps;
    const float left = parts.rhythmLeft + slot * (float) step;
    return { left - 1.0f, parts.baseline - parts.rhythmHeight - 2.0f, slot - 0.5f, parts.rhythmHeight + 4.0f };
}

Rect voicingButton (int button)
{
    return { 56.0f + 92.0f * (float) button, 664.0f, 84.0f, 34.0f };
}

Rect colourButton (int button)
{
    return { 932.0f + 49.0f * (float) button, 615.0f, 44.0f, 24.0f };
}

LampButtonParts captureParts()
{
    const auto b = captureButton;
    LampButtonParts p;
    p.face = b;
    p.shadow = {};
    p.caption = { b.getX() + 2.0f, b.getY() - 20.0f, 100.0f, 12.0f };
    p.lamp = { b.getX() + 14.0f, b.getY() + b.getHeight() * 0.5f - 4.0f };
    p.text = { b.getX() + 32.0f, b.getY(), b.getWidth() - 36.0f, b.getHeight() };
    return p;
}

//==============================================================================
namespace
{
    constexpr float knobLeft = 936.0f;
    constexpr float knobPitch = 74.0f;
    constexpr float knobCentreY = 534.0f;
    constexpr float knobRingRadius = 28.0f;
} // namespace

Point knobCentre (int index)
{
    return { knobLeft + knobPitch * (float) index + knobRingRadius, knobCentreY };
}

Rect knob (int index)
{
    return { knobLeft - 6.0f + knobPitch * (float) index, 500.0f, 68.0f, 68.0f };
}

Rect knobLabel (int index)
{
    return { knobLeft + knobPitch * (float) index - 20.0f, 572.0f, 96.0f, 14.0f };
}

Rect knobArea (int index)
{
    return { knobLeft + knobPitch * (float) index - 22.0f, 494.0f, 100.0f, 94.0f };
}

// The value arc has a radius of 37 around the centre.
Rect knobDialArea (int index)
{
    return { knobCentre (index).x - 40.0f, 494.0f, 80.0f, 80.0f };
}

LampButtonParts sustainParts (bool on)
{
    LampButtonParts p;
    p.face = on ? sustainToggle.translated (0.0f, 2.0f) : sustainToggle;
    p.shadow = p.face.translated (0.0f, 3.0f);
    p.caption = {};
    p.lamp = { p.face.getX() + 86.0f, p.face.getY() + 18.0f };
    p.text = { p.face.getX() + 100.0f, p.face.getY(), p.face.getWidth() - 100.0f, p.face.getHeight() };
    return p;
}

} // namespace tessarel::Layout
