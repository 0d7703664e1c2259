#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tessarel
{

// The first of the preferred serif families found among the installed ones (exact,
// case-sensitive names), or JUCE's default serif face when none is installed.
juce::String chooseSerifTypefaceName (const juce::StringArray& installedFamilies);

// chooseSerifTypefaceName over the fonts of this machine, worked out once per run.
const juce::String& getSerifTypefaceName();

// The three faces of the cabinet; heights are in design units because the whole paint runs
// under the editor's scale transform.
juce::Font sansFont (float height, int styleFlags = juce::Font::plain);
juce::Font monoFont (float height, int styleFlags = juce::Font::plain);
juce::Font serifFont (float height, int styleFlags = juce::Font::plain);

// The smallest text the panel sets, in pixels where it lands. The small print shrinks with the
// window down to this height and no further: below it a caption or a note name is no longer
// read at a glance.
constexpr float smallestTextPixels = 9.0f;

// `font` as tall as its design height, or as tall as smallestTextPixels in g's pixels if that is
// taller. Every text of the panel is set in a font that came through here.
juce::Font legible (juce::Graphics& g, juce::Font font);

// How wide a line of text is drawn in the font, in the font's units; JUCE 8 measures it as it
// shapes it for drawing.
float stringWidth (const juce::Font& font, const juce::String& text);

// Letter-spaced caption in the context's current font, spaced less (and then narrowed a little)
// where the box is too narrow for it. The spaced font stays current afterwards.
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      float kerning, juce::Justification placement);

} // namespace tessarel
