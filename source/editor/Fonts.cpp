#include "editor/Fonts.h"

namespace tessarel
{
namespace
{
    juce::Font fontNamed (const juce::String& typefaceName, float height, int styleFlags)
    {
       #if JUCE_MAJOR_VERSION >= 8
        // JUCE 8 sizes a font by its portable metrics unless told otherwise; the legacy ones
        // keep a height meaning ascent plus descent, as the cabinet was laid out with.
        return juce::Font (juce::FontOptions (typefaceName, height, styleFlags)
                               .withMetricsKind (juce::TypefaceMetricsKind::legacy));
       #else
        return juce::Font (typefaceName, height, styleFlags);
       #endif
    }
} // namespace

juce::String chooseSerifTypefaceName (const juce::StringArray& installedFamilies)
{
    // Windows faces first, then the one every Linux desktop carries.
    static const char* const candidates[] { "Georgia", "Palatino Linotype", "Book Antiqua", "Cambria",
                                            "DejaVu Serif" };

    for (auto* candidate : candidates)
        if (installedFamilies.contains (candidate, false))
            return candidate;

    return juce::Font::getDefaultSerifFontName();
}

const juce::String& getSerifTypefaceName()
{
    // Enumerating the installed fonts is slow, and the answer cannot change while we run.
    static const juce::String name = chooseSerifTypefaceName (juce::Font::findAllTypefaceNames());
    return name;
}

juce::Font sansFont (float height, int styleFlags)
{
    return fontNamed (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

juce::Font monoFont (float height, int styleFlags)
{
    return fontNamed (juce::Font::getDefaultMonospacedFontName(), height, styleFlags);
}

juce::Font serifFont (float height, int styleFlags)
{
    return fontNamed (getSerifTypefaceName(), height, styleFlags);
}

namespace
{
    // Set only on the message thread, which paints the window.
    float windowPixelsPerUnit = 0.0f;
} // namespace

WindowPixels::WindowPixels (float perDesignUnit) noexcept : previous (windowPixelsPerUnit)
{
    windowPixelsPerUnit = perDesignUnit;
}

WindowPixels::~WindowPixels() { windowPixelsPerUnit = previous; }

juce::Font legible (juce::Graphics& g, juce::Font font)
{
    const float pixelsPerUnit = windowPixelsPerUnit > 0.0f ? windowPixelsPerUnit
                                                           : g.getInternalContext().getPhysicalPixelScaleFactor();
    if (pixelsPerUnit > 0.0f && font.getHeight() * pixelsPerUnit < smallestTextPixels)
        font.setHeight (smallestTextPixels / pixelsPerUnit);
    return font;
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
   #if JUCE_VERSION >= 0x080002
    return juce::GlyphArrangement::getStringWidth (font, text);
   #else
    return font.getStringWidthFloat (text);
   #endif
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float kerning,
                      juce::Justification placement)
{
    // A box too narrow for the spaced letters (the small print held at its smallest size in a
    // small window) gives up the spacing first, then a little of the letters' width.
    auto font = g.getCurrentFont();
    font.setExtraKerningFactor (0.0f);
    const float plain = stringWidth (font, text), room = area.getWidth();
    font.setExtraKerningFactor (kerning);
    const float spaced = stringWidth (font, text);
    if (spaced > room && spaced > plain)
        font.setExtraKerningFactor (kerning * juce::jmax (0.0f, room - plain) / (spaced - plain));
    if (plain > room)
        font.setHorizontalScale (font.getHorizontalScale() * juce::jmax (0.8f, room / plain));
    g.setFont (font);
    g.drawText (text, area, placement, true);
}

} // namespace tessarel
