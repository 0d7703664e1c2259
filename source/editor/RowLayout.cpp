/*
 * Places rows of rectangles inside a RowPlan's bounds, in design units. Both layRow overloads
 * first try one line, or wrapped lines for a wrapping row, and fall back to shrinking the items in
 * proportion to fit one line. shareRow works out the width that makes a count of items fill the
 * row exactly and lays it as a shrinking row; layColumn swaps the axes, lays the heights as a row
 * and swaps each result back.
 */
#include "editor/RowLayout.h"

#include <cmath>
#include <numeric>

namespace tessarel::Layout
{
namespace
{
    using Rect = juce::Rectangle<float>;

    // Rows are measured in float sums; a row laid out exactly to its edge must still count as fitting.
    constexpr float slack = 1.0e-3f;

    // Swaps x with y and width with height; applied twice it gives the rectangle back.
    Rect transposed (Rect r) { return { r.getY(), r.getX(), r.getHeight(), r.getWidth() }; }

    // A shrunk row's sums can end a rounding error past its edge; the last item gives it back.
    Rect keptInside (Rect item, const Rect& bounds)
    {
        return item.getRight() > bounds.getRight() ? item.withRight (bounds.getRight()) : item;
    }
} // namespace

std::vector<Rect> layRow (const RowPlan& row, int count, float itemWidth, float itemHeight)
{
    std::vector<Rect> items;
    // Returning early also keeps n away from zero in the divisions below.
    if (count <= 0)
        return items;

    const auto& b = row.bounds;
    const float n = (float) count;
    // For example, three items 30 wide with gaps of 5 need 100, which fits a row 100 wide.
    const bool oneLine = itemWidth * n + row.gap * (n - 1.0f) <= b.getWidth() + slack;

    if (oneLine || row.overflow == Overflow::wrap)
    {
        // As many items as fit with their gaps, never fewer than one: a row 100 wide, items 30
        // wide and gaps 10 give floor(110 / 40) = 2.
        const int perLine = oneLine ? count : juce::jmax (1, (int) std::floor ((b.getWidth() + row.gap + slack) / (itemWidth + row.gap)));
        // Rounds up, so 5 items at 2 a line take 3 lines.
        const int lines = (count + perLine - 1) / perLine;
        const float height = itemHeight * (float) lines + row.gap * (float) (lines - 1);
        // An item wider than the row, or lines taller than it, sends even a wrapping row on to the
        // shrink below.
        if (itemWidth <= b.getWidth() + slack && height <= b.getHeight() + slack)
        {
            for (int i = 0; i < count; ++i)
                items.emplace_back (b.getX() + (itemWidth + row.gap) * (float) (i % perLine),
                                    b.getY() + (itemHeight + row.gap) * (float) (i / perLine), itemWidth, itemHeight);
            return items;
        }
    }

    // The row's width less its gaps, shared out: 100 wide, 4 items, gaps of 4 give (100 - 12) / 4
    // = 22 each; the height keeps the item's proportions.
    const float width = juce::jmax (0.0f, (b.getWidth() - row.gap * (n - 1.0f)) / n);
    const float height = itemHeight * width / itemWidth;
    for (int i = 0; i < count; ++i)
        items.push_back (keptInside ({ b.getX() + (width + row.gap) * (float) i, b.getY(), width, height }, b));
    return items;
}

std::vector<Rect> layRow (const RowPlan& row, const std::vector<float>& widths, float lineHeight)
{
    const auto& b = row.bounds;
    const float height = lineHeight > 0.0f ? lineHeight : b.getHeight();
    std::vector<Rect> items;

    if (row.overflow == Overflow::wrap)
    {
        float x = b.getX(), y = b.getY();
        bool fits = true;
        for (const float width : widths)
        {
            // Only an item that is not first on its line moves down, so one wider than the row
            // stays on its own line and marks the row as not fitting.
            if (x > b.getX() && x + width > b.getRight() + slack)
            {
                x = b.getX();
                y += height + row.gap;
            }
            // Once an item falls outside, fits stays false and the whole wrap is dropped.
            fits = fits && x + width <= b.getRight() + slack && y + height <= b.getBottom() + slack;
            items.emplace_back (x, y, width, height);
            x += width + row.gap;
        }
        if (fits)
            return items;
        // Cleared so the one-line layout below starts from nothing.
        items.clear();
    }

    // One line; narrowed in proportion when the names need more than the row has.
    const float gaps = row.gap * (float) juce::jmax (0, (int) widths.size() - 1);
    const float sum = std::accumulate (widths.begin(), widths.end(), 0.0f);
    const float room = b.getWidth() - gaps;
    // Narrowed only when there is room left after the gaps: widths 60 and 50 with a gap of 10 in a
    // row 100 wide need 120, so each is scaled by 90 / 110.
    const bool narrow = sum + gaps > b.getWidth() + slack && room > 0.0f;
    const float scale = narrow ? room / sum : 1.0f;

    float x = b.getX();
    for (const float width : widths)
    {
        const float w = narrow ? width * scale : width;
        // Only narrowed items are trimmed; widths that fit are kept exactly.
        items.push_back (narrow ? keptInside ({ x, b.getY(), w, height }, b) : Rect (x, b.getY(), w, height));
        x += w + row.gap;
    }
    return items;
}

std::vector<Rect> shareRow (Rect bounds, int count, float gap)
{
    if (count <= 0)
        return {};
    const float n = (float) count;
    // This width makes the items and gaps sum to the row's width, so layRow takes its one-line
    // path within the slack.
    const float width = (bounds.getWidth() - gap * (n - 1.0f)) / n;
    auto items = layRow ({ bounds, gap, Overflow::shrink }, count, width, bounds.getHeight());
    // The float sums can still carry the last item a hair past the edge.
    items.back() = keptInside (items.back(), bounds);
    return items;
}

std::vector<Rect> layColumn (Rect bounds, const std::vector<float>& heights, float gap)
{
    // The transposed bounds are as tall as the column is wide, so each item takes the column's
    // full width once swapped back.
    auto items = layRow ({ transposed (bounds), gap, Overflow::shrink }, heights);
    for (auto& item : items)
        item = transposed (item);
    return items;
}

} // namespace tessarel::Layout
