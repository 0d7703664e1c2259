/*
 * Builds a grid of cellSize-pixel cells over the clip's bounding box, marking each cell that meets
 * the actual clip region, then answers whether a design-unit area touches any marked cell. Only
 * this constructor turns off everything, so only maps read from a context can say no. With an
 * empty clip the grid stays empty and shows returns false for every area.
 */
#include "editor/ClipMap.h"

namespace tessarel
{

ClipMap::ClipMap (const juce::Graphics& g, float pixelsPerUnit)
    : everything (false), scale (pixelsPerUnit), bounds (g.getClipBounds())
{
    if (bounds.isEmpty())
        return;

    // Ceiling division, so a partial cell at the edge still counts: a width of 40 gives 3 columns.
    columns = (bounds.getWidth() + cellSize - 1) / cellSize;
    const int rows = (bounds.getHeight() + cellSize - 1) / cellSize;
    cells.assign ((size_t) (columns * rows), false);

    for (int row = 0; row < rows; ++row)
    {
        const int y = bounds.getY() + row * cellSize;
        const juce::Rectangle<int> band (bounds.getX(), y, bounds.getWidth(), cellSize);

        // Most rows of a small repaint miss the clip altogether.
        if (! g.clipRegionIntersects (band))
            continue;

        for (int column = 0; column < columns; ++column)
            cells[(size_t) (row * columns + column)]
                = g.clipRegionIntersects ({ bounds.getX() + column * cellSize, y, cellSize, cellSize });
    }
}

bool ClipMap::shows (juce::Rectangle<float> designArea) const noexcept
{
    if (everything)
        return true;

    // Rounded outwards, and a pixel more for the antialiased edge of anything on the border.
    const auto pixels = (designArea * scale).getSmallestIntegerContainer().expanded (1).getIntersection (bounds);
    if (pixels.isEmpty())
        return false;

    // Indices are relative to the clip's origin, with right and bottom exclusive: with bounds at x
    // 100 and pixels from 120 to 150, columns 1 to 3 are checked.
    const int firstColumn = (pixels.getX() - bounds.getX()) / cellSize;
    const int lastColumn = (pixels.getRight() - 1 - bounds.getX()) / cellSize;
    const int firstRow = (pixels.getY() - bounds.getY()) / cellSize;
    const int lastRow = (pixels.getBottom() - 1 - bounds.getY()) / cellSize;

    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            if (cells[(size_t) (row * columns + column)])
                return true;

    return false;
}

} // namespace tessarel
