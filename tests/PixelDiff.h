#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

// Comparing pictures pixel by pixel: a repaint must leave a window exactly as a full paint
// draws it, and a part of the panel must stay inside its area. Pixels are compared as stored,
// so two pictures count as equal only when every byte of them is.
namespace tessarel::PixelDiff
{

// Calls found (x, y) for every pixel inside `area` (the whole picture when empty) where the
// two pictures differ. Both must have the same size and format.
template <typename Found>
void forEachDifferentPixel (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, Found&& found)
{
    jassert (a.getBounds() == b.getBounds() && a.getFormat() == b.getFormat());
    area = area.isEmpty() ? a.getBounds() : area.getIntersection (a.getBounds());

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    const auto stride = (size_t) da.pixelStride;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* lineA = da.getPixelPointer (area.getX(), y);
        const auto* lineB = db.getPixelPointer (area.getX(), y);
        if (std::memcmp (lineA, lineB, stride * (size_t) area.getWidth()) == 0)
            continue;

        for (int x = 0; x < area.getWidth(); ++x)
            if (std::memcmp (lineA + stride * (size_t) x, lineB + stride * (size_t) x, stride) != 0)
                found (area.getX() + x, y);
    }
}

// How many pixels differ, in the whole picture or in an area of it.
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
{
    int count = 0;
    forEachDifferentPixel (a, b, area, [&count] (int, int) { ++count; });
    return count;
}

// The smallest rectangle that holds every pixel where the pictures differ; empty when none.
inline juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> differing;
    forEachDifferentPixel (a, b, {}, [&differing] (int x, int y)
    {
        const juce::Rectangle<int> pixel (x, y, 1, 1);
        differing = differing.isEmpty() ? pixel : differing.getUnion (pixel);
    });
    return differing;
}

} // namespace tessarel::PixelDiff
