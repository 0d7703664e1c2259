#include "editor/Fonts.h"

#include <algorithm>
#include <map>
#include <vector>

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

namespace
{
    // The width JUCE gives the letters themselves, every character in the font's own glyphs.
    float glyphRunWidth (const juce::Font& font, const juce::String& text)
    {
       #if JUCE_VERSION >= 0x080002
        return juce::GlyphArrangement::getStringWidth (font, text);
       #else
        return font.getStringWidthFloat (text);
       #endif
    }

    // The letters laid on a baseline from x; JUCE 8 shapes them as it lays them.
    void addGlyphRun (juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, float x, float baseline)
    {
        glyphs.addLineOfText (font, text, x, baseline);
    }

    constexpr juce::juce_wchar flatSign = 0x266d, sharpSign = 0x266f;
    bool isSign (juce::juce_wchar c) noexcept { return c == flatSign || c == sharpSign; }

    // What a face's capitals look like, as fractions of the font's height: how tall they stand,
    // how thick their upright strokes are, and how far they lean (x per unit of rise).
    struct LetterShape
    {
        float capHeight = 0.7f, stem = 0.1f, lean = 0.0f;
    };

    LetterShape measureLetters (const juce::Font& font)
    {
        constexpr float reference = 100.0f;
        auto big = font.withHeight (reference);
        big.setHorizontalScale (1.0f);
        big.setExtraKerningFactor (0.0f);

        auto outline = [&] (const char* text)
        {
            juce::GlyphArrangement glyphs;
            addGlyphRun (glyphs, big, text, 0.0f, 0.0f);
            juce::Path path;
            glyphs.createPath (path);
            return path;
        };

        LetterShape shape;
        const auto capital = outline ("H").getBounds();
        if (capital.getHeight() > 1.0f)
            shape.capHeight = -capital.getY() / reference;

        // The upright of an l, cut across at a quarter and at three quarters of the capitals: the
        // first two edges the line crosses are its sides.
        const auto ell = outline ("l");
        const auto across = [&] (float rise)
        {
            const float y = -rise * shape.capHeight * reference;
            std::vector<float> edges;
            for (juce::PathFlatteningIterator i (ell); i.next();)
                if ((i.y1 <= y) != (i.y2 <= y))
                    edges.push_back (i.x1 + (y - i.y1) * (i.x2 - i.x1) / (i.y2 - i.y1));
            std::sort (edges.begin(), edges.end());
            return edges.size() >= 2 ? juce::Range<float> (edges[0], edges[1]) : juce::Range<float>();
        };
        const auto low = across (0.25f), high = across (0.75f);
        if (low.getLength() > 0.5f && high.getLength() > 0.5f)
        {
            shape.stem = 0.5f * (low.getLength() + high.getLength()) / reference;
            const float drift = 0.5f * (high.getStart() + high.getEnd() - low.getStart() - low.getEnd());
            shape.lean = drift / (0.5f * shape.capHeight * reference);
        }
        return shape;
    }

    // Measured once a face and style, on the message thread that paints.
    const LetterShape& letterShape (const juce::Font& font)
    {
        static std::map<juce::String, LetterShape> shapes;
        const auto key = font.getTypefaceName() + "/" + font.getTypefaceStyle() + "/" + juce::String (font.getStyleFlags());
        auto found = shapes.find (key);
        if (found == shapes.end())
            found = shapes.emplace (key, measureLetters (font)).first;
        return found->second;
    }

    // A sign's own width, before the font's horizontal scale, as a fraction of the cap height.
    float signBodyWidth (juce::juce_wchar sign) { return sign == flatSign ? 0.62f : 0.66f; }

    // How far a sign moves the pen: its body, a little air on either side, and the font's extra
    // letter spacing as any other character takes it.
    float signAdvance (const juce::Font& font, juce::juce_wchar sign)
    {
        const auto& shape = letterShape (font);
        const float cap = shape.capHeight * font.getHeight();
        return (signBodyWidth (sign) * cap + 2.0f * 0.08f * cap + shape.stem * font.getHeight()) * font.getHorizontalScale()
               + font.getExtraKerningFactor() * font.getHeight();
    }

    // The sign drawn as a capital of the font would be: standing on the baseline at x, as tall as
    // the capitals, its strokes as thick as theirs and leaning with them.
    juce::Path signOutline (const juce::Font& font, juce::juce_wchar sign, float x, float baseline)
    {
        const auto& shape = letterShape (font);
        const float cap = shape.capHeight * font.getHeight(), stem = shape.stem * font.getHeight();
        const float left = 0.08f * cap + 0.5f * stem, width = signBodyWidth (sign) * cap;
        juce::Path filled;
        const auto addStroke = [&filled] (const juce::Path& line, float thickness, juce::PathStrokeType::JointStyle joints)
        {
            juce::Path stroke;
            juce::PathStrokeType (thickness, joints, juce::PathStrokeType::butt).createStrokedPath (stroke, line);
            filled.addPath (stroke);
        };

        if (sign == flatSign)
        {
            // An upright rising a little above the capitals, as a flat's does, and a bowl hung
            // on its lower half.
            juce::Path upright;
            upright.startNewSubPath (left, -1.06f * cap);
            upright.lineTo (left, 0.0f);
            addStroke (upright, 1.1f * stem, juce::PathStrokeType::mitered);

            juce::Path bowl;
            const float waist = -0.56f * cap, right = left + width - 0.5f * stem;
            bowl.startNewSubPath (left, waist + 0.12f * cap);
            bowl.cubicTo (left + 0.35f * width, waist - 0.1f * cap, right, waist - 0.08f * cap, right, waist + 0.18f * cap);
            bowl.cubicTo (right, waist + 0.36f * cap, left + 0.5f * width, -0.12f * cap, left, -0.5f * stem);
            addStroke (bowl, 0.9f * stem, juce::PathStrokeType::curved);
        }
        else
        {
            // Two uprights crossed by two bars that climb to the right.
            const float inset = 0.24f * width;
            for (const float u : { left + inset, left + width - inset })
            {
                juce::Path upright;
                upright.startNewSubPath (u, -cap);
                upright.lineTo (u, 0.0f);
                addStroke (upright, 0.8f * stem, juce::PathStrokeType::mitered);
            }
            for (const float y : { -0.3f * cap, -0.7f * cap })
            {
                juce::Path bar;
                bar.startNewSubPath (left - 0.3f * stem, y + 0.06f * cap);
                bar.lineTo (left + width + 0.3f * stem, y - 0.06f * cap);
                addStroke (bar, stem, juce::PathStrokeType::mitered);
            }
        }

        // Leaning about the baseline, squeezed as the font is squeezed, standing at x.
        filled.setUsingNonZeroWinding (true);
        const float squeeze = font.getHorizontalScale();
        filled.applyTransform (juce::AffineTransform (squeeze, -shape.lean * squeeze, x, 0.0f, 1.0f, baseline));
        return filled;
    }
} // namespace

float stringWidth (const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    int start = 0;
    for (int i = 0; i <= text.length(); ++i)
    {
        if (i < text.length() && ! isSign (text[i]))
            continue;
        if (i > start)
            width += glyphRunWidth (font, text.substring (start, i));
        if (i < text.length())
            width += signAdvance (font, text[i]);
        start = i + 1;
    }
    return width;
}

void drawSpelledText (juce::Graphics& g, juce::String text, juce::Rectangle<float> area, juce::Justification placement,
                      bool useEllipsesIfTooBig)
{
    bool hasSign = false;
    for (auto c : text)
        hasSign = hasSign || isSign (c);
    if (! hasSign)
    {
        g.drawText (text, area, placement, useEllipsesIfTooBig);
        return;
    }

    const auto font = g.getCurrentFont();
    if (useEllipsesIfTooBig && stringWidth (font, text) > area.getWidth())
    {
        while (text.isNotEmpty() && stringWidth (font, text + "...") > area.getWidth())
            text = text.dropLastCharacters (1);
        text = text.trimEnd() + "...";
    }

    // Placed in the box as JUCE places a line: its whole advance across, ascent and descent down.
    const float width = stringWidth (font, text);
    float x = area.getX();
    if (placement.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - 0.5f * width;
    else if (placement.testFlags (juce::Justification::right))
        x = area.getRight() - width;
    float baseline = area.getY() + font.getAscent();
    if (placement.testFlags (juce::Justification::verticallyCentred))
        baseline = area.getCentreY() - 0.5f * font.getHeight() + font.getAscent();
    else if (placement.testFlags (juce::Justification::bottom))
        baseline = area.getBottom() - font.getDescent();

    // In reading order, each sign straight after the letters before it.
    int start = 0;
    for (int i = 0; i <= text.length(); ++i)
    {
        if (i < text.length() && ! isSign (text[i]))
            continue;
        if (i > start)
        {
            const auto run = text.substring (start, i);
            juce::GlyphArrangement letters;
            addGlyphRun (letters, font, run, x, baseline);
            letters.draw (g);
            x += glyphRunWidth (font, run);
        }
        if (i < text.length())
        {
            g.fillPath (signOutline (font, text[i], x, baseline));
            x += signAdvance (font, text[i]);
        }
        start = i + 1;
    }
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
    drawSpelledText (g, text, area, placement, true);
}

} // namespace tessarel
