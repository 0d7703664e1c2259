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

// `font` as tall as its design height, or as tall as smallestTextPixels in the window's pixels
// if that is taller. Every text of the panel is set in a font that came through here.
//
// The window's pixels, not the screen's: a display that draws two pixels for each of the
// window's makes text sharper, not larger to the eye. While a WindowPixels is in scope (the
// window's paint) they are its scale; elsewhere they are the pixels g draws.
juce::Font legible (juce::Graphics& g, juce::Font font);

class WindowPixels
{
public:
    explicit WindowPixels (float perDesignUnit) noexcept;
    ~WindowPixels();
    WindowPixels (const WindowPixels&) = delete;
    WindowPixels& operator= (const WindowPixels&) = delete;

private:
    float previous;
};

// How wide a line of text is drawn in the font, in the font's units, with its flats and sharps
// as drawSpelledText sets them; JUCE 8 measures the letters as it shapes them for drawing.
float stringWidth (const juce::Font& font, const juce::String& text);

// A line of text in the context's current font, as Graphics::drawText sets it, except that a
// flat or sharp sign (U+266D, U+266F) is drawn as tall as the capitals and with strokes as thick
// as theirs: the faces' own signs are small and light, mere specks at the panel's small sizes.
// A note name ("B♭", "F♯4", "♭VII") goes through here wherever the panel writes one.
void drawSpelledText (juce::Graphics& g, juce::String text, juce::Rectangle<float> area, juce::Justification placement,
                      bool useEllipsesIfTooBig = false);

// Letter-spaced caption in the context's current font, spaced less (and then narrowed a little)
// where the box is too narrow for it. The spaced font stays current afterwards.
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      float kerning, juce::Justification placement);

} // namespace tessarel
