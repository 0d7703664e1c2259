#include "editor/Overdraw.h"

#include <cmath>

namespace tessarel::Overdraw
{
namespace
{
    // The whole design units inside an area.
    juce::Rectangle<int> unitsWithin (float left, float top, float right, float bottom)
    {
        const int l = (int) std::ceil (left), t = (int) std::ceil (top);
        const int r = (int) std::floor (right), b = (int) std::floor (bottom);
        return r > l && b > t ? juce::Rectangle<int> (l, t, r - l, b - t) : juce::Rectangle<int>();
    }

    // The whole design units around an area.
    juce::Rectangle<int> unitsAround (float left, float top, float right, float bottom)
    {
        const int l = (int) std::floor (left), t = (int) std::floor (top);
        return { l, t, (int) std::ceil (right) - l, (int) std::ceil (bottom) - t };
    }
} // namespace

void excludeInteriorOf (juce::Graphics& g, juce::Rectangle<float> cover, float cornerRadius)
{
    // Two overlapping bars that miss the rounded corners; the one-unit margin keeps clear of
    // the antialiased rim.
    const float l = cover.getX(), t = cover.getY(), r = cover.getRight(), b = cover.getBottom();
    const float m = 1.0f;

    for (const auto bar : { unitsWithin (l + cornerRadius, t + m, r - cornerRadius, b - m),
                            unitsWithin (l + m, t + cornerRadius, r - m, b - cornerRadius) })
        if (! bar.isEmpty())
            g.excludeClipRegion (bar);
}

void excludeInteriorOfDisc (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // The square's corners stay two units inside the rim, so the pixels along its sides, where
    // the clip's edge could change how the layers under the disc are blended, are covered
    // by the disc as well.
    const float half = (radius - 2.0f) * 0.70710678f;
    const auto square = unitsWithin (centre.x - half, centre.y - half, centre.x + half, centre.y + half);
    if (! square.isEmpty())
        g.excludeClipRegion (square);
}

void clipToShadowBelow (juce::Graphics& g, juce::Rectangle<float> face, float cornerRadius, float shadowBottom)
{
    const float l = face.getX(), r = face.getRight();
    const float top = face.getY(), cornersStart = face.getBottom() - cornerRadius;
    // Wide enough to hold every pixel that the face's straight sides only partly cover, and
    // the shadow's own rounded top corners, which curve inside the face.
    const float edge = 4.0f;

    // One kept rectangle and one left out, never a kept list: under a scale JUCE 8 turns a
    // rectangle list into an antialiased path, which would let only part of the shadow into
    // the pixels its edges cross.
    g.reduceClipRegion (unitsAround (l - 1.0f, top, r + 1.0f, shadowBottom + 1.0f));
    const auto hidden = unitsWithin (l + edge, top, r - edge, cornersStart - 1.0f);
    if (! hidden.isEmpty())
        g.excludeClipRegion (hidden);
}

} // namespace tessarel::Overdraw
