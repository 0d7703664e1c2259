#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Rows of like controls (genre tabs, pattern cards, knobs, pills, toggles) placed from how many
// items they hold, so adding an item to a row moves no coordinate by hand. Design units.
//
// Items start at the row's top-left corner and never leave its bounds. When they do not fit
// on one line, a row either wraps them onto further lines (one gap apart, as long as those
// lines fit in the row's height) or shrinks them, each in proportion, until one line holds
// them all; a row that cannot wrap any further shrinks too.
namespace tessarel::Layout
{

enum class Overflow
{
    shrink,
    wrap
};

struct RowPlan
{
    juce::Rectangle<float> bounds;
    float gap = 0.0f; // between neighbours, and between lines
    Overflow overflow = Overflow::shrink;
};

// `count` items of one size, at a pitch of width + gap: the i-th starts at left + pitch * i.
// Shrunk, an item keeps its proportions.
std::vector<juce::Rectangle<float>> layRow (const RowPlan& row, int count, float itemWidth, float itemHeight);

// Items of their own widths, each a gap after the one before, one line `lineHeight` tall (the
// row's whole height when 0). Shrunk, only the widths narrow: a tab keeps its height.
std::vector<juce::Rectangle<float>> layRow (const RowPlan& row, const std::vector<float>& widths, float lineHeight = 0.0f);

// `count` items of one width sharing the whole row, a gap apart, each as tall as the row.
std::vector<juce::Rectangle<float>> shareRow (juce::Rectangle<float> bounds, int count, float gap);

// Items stacked from the top of the column, each as wide as it, of their own heights; too
// tall together, they shrink in proportion.
std::vector<juce::Rectangle<float>> layColumn (juce::Rectangle<float> bounds, const std::vector<float>& heights, float gap);

} // namespace tessarel::Layout
