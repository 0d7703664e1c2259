#include "editor/Fonts.h"

namespace tessarel
{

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
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

juce::Font monoFont (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, styleFlags);
}

juce::Font serifFont (float height, int styleFlags)
{
    return juce::Font (getSerifTypefaceName(), height, styleFlags);
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float kerning,
                      juce::Justification placement)
{
    auto font = g.getCurrentFont();
    font.setExtraKerningFactor (kerning);
    g.setFont (font);
    g.drawText (text, area, placement, false);
}

} // namespace tessarel
