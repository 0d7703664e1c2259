/*
 * Places the chord strips from the constants of StripLayout.h: a strip's resting rectangle by
 * index, its face moved down when lit, and the parts drawn on that face. Every part is measured
 * from the face's own top, so they all sink with it.
 */
#include "editor/StripLayout.h"

namespace tessarel::Layout
{
//==============================================================================
Rect strip (int strip)
{
    // Strip 2, for example, starts at 56 + 2 × 147.125 = 350.25.
    return { stripLeft + stripPitch * (float) strip, stripRestTop, stripWidth, stripHeight };
}

Rect stripFace (int index, bool lit)
{
    return strip (index).withY (lit ? stripLitTop : stripRestTop);
}

Rect stripArea (int index)
{
    const auto rest = strip (index);
    // Seven units to either side, and a fixed band from y 108 to 483, whether lit or not.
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
    // Cell 5 ends 5 × 44.833 + 41.833 = 266 below the chord box's top, where the bass box ends.
    constexpr float cellPitch = 44.833332f, cellHeight = 41.833332f;
    return { chordBox.getX(), chordBox.getY() + cellPitch * (float) m, chordBox.getWidth(), cellHeight };
}

} // namespace tessarel::Layout
