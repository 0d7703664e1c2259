#pragma once

#include <juce_graphics/juce_graphics.h>

// How large the window may be, and the size it remembers. The panel keeps its 1280 × 760
// proportions at every size; its width is the one number that decides the rest.
namespace tessarel::WindowSize
{

// Below 960 px the panel's small print would have to outgrow the boxes it was laid out in to
// stay legible (Fonts.h, smallestTextPixels).
constexpr int smallestWidth = 960, largestWidth = 1920, defaultWidth = 1120;

// The height of the panel at a width.
int heightFor (int width) noexcept;

// The widest the window can be on a screen whose free area (without task bars) is
// `screenArea`: inside it with room for a title bar and a frame, never past largestWidth,
// and below smallestWidth only when the screen itself is that small.
int largestOn (juce::Rectangle<int> screenArea) noexcept;

// A width that was asked for (a remembered one, or none: 0), as the window opens with it
// on that screen.
int openingWidth (int wanted, juce::Rectangle<int> screenArea) noexcept;

// The property of the saved state that remembers the window's width.
inline constexpr const char* stateProperty = "windowWidth";

} // namespace tessarel::WindowSize
