#include "editor/WindowSize.h"

namespace tessarel::WindowSize
{
namespace
{
    // A title bar and the frame of the host's or the standalone's window around the panel.
    constexpr int frameWidth = 16, frameHeight = 64;
} // namespace

int heightFor (int width) noexcept
{
    return juce::roundToInt ((double) width * 760.0 / 1280.0);
}

int largestOn (juce::Rectangle<int> screenArea) noexcept
{
    if (screenArea.isEmpty())
        return largestWidth;
    const int byWidth = screenArea.getWidth() - frameWidth;
    const int byHeight = (int) ((double) (screenArea.getHeight() - frameHeight) * 1280.0 / 760.0);
    return juce::jmax (200, juce::jmin (largestWidth, byWidth, byHeight));
}

int openingWidth (int wanted, juce::Rectangle<int> screenArea) noexcept
{
    const int largest = largestOn (screenArea);
    const int width = wanted > 0 ? wanted : defaultWidth;
    return juce::jlimit (juce::jmin (smallestWidth, largest), largest, width);
}

} // namespace tessarel::WindowSize
