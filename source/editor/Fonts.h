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

// How wide a line of text is drawn in the font, in the font's units; JUCE 8 measures it as it
// shapes it for drawing.
float stringWidth (const juce::Font& font, const juce::String& text);

// Letter-spaced caption in the context's current font. The spaced font stays current
// afterwards; the text is never shortened with an ellipsis.
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      float kerning, juce::Justification placement);

} // namespace tessarel
