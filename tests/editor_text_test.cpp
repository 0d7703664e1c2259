#include "editor/Fonts.h"
#include "editor/Hints.h"
#include "editor/KeyMap.h"
#include "editor/PanelPainter.h"
#include "editor/PanelRows.h"
#include "editor/TessarelEditor.h"
#include "editor/WindowSize.h"
#include "harmony/StyleTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace tessarel;

namespace
{
// A graphics context that draws nothing and keeps every glyph the panel sets: the font, how
// tall that font lands in the window's pixels, and the box its outline covers there.
class TextRecorder final : public juce::LowLevelGraphicsContext
{
public:
    struct Glyph
    {
        juce::Font font;
        int number = 0;
        float pixelHeight = 0.0f;
        juce::Point<float> origin;      // on the baseline, in window pixels
        juce::Rectangle<float> ink;     // empty for a glyph without an outline
        bool drawnSign = false;         // a flat or sharp filled as an outline of its own
    };

    explicit TextRecorder (juce::Rectangle<int> windowPixels) : window (windowPixels) { stack.push_back ({}); }

    std::vector<Glyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { addTransform (juce::AffineTransform::translation ((float) o.x, (float) o.y)); }
    void addTransform (const juce::AffineTransform& t) override { top().transform = t.followedBy (top().transform); }
    float getPhysicalPixelScaleFactor() override { return std::sqrt (std::abs (top().transform.getDeterminant())); }

    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override
    {
        return window.toFloat().transformedBy (stack.back().transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return false; }

    void saveState() override { stack.push_back (stack.back()); }
    void restoreState() override
    {
        if (stack.size() > 1)
            stack.pop_back();
    }
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}

    void setFill (const juce::FillType&) override {}
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override { settingText = afterGlyph = false; }
    void fillRect (const juce::Rectangle<float>&) override { settingText = afterGlyph = false; }
    void fillRectList (const juce::RectangleList<float>&) override { settingText = afterGlyph = false; }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { settingText = afterGlyph = false; }
    void drawLine (const juce::Line<float>&) override { settingText = afterGlyph = false; }

    // A shape filled while a line of text is being set (after its font was chosen or its
    // glyphs drawn, before anything else), no taller than the font and standing on the line's
    // baseline: a flat or sharp that drawSpelledText drew itself.
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        const auto toWindow = t.followedBy (top().transform);
        const auto& font = top().font;
        Glyph sign;
        sign.font = font;
        sign.number = -1;
        sign.pixelHeight = font.getHeight() * std::hypot (toWindow.mat01, toWindow.mat11);
        sign.ink = path.getBoundsTransformed (toWindow);
        const bool onTheBaseline = ! afterGlyph || std::abs (sign.ink.getBottom() - glyphs.back().origin.y) < 0.5f;
        if (settingText && onTheBaseline && ! sign.ink.isEmpty() && sign.ink.getHeight() <= sign.pixelHeight)
        {
            sign.drawnSign = true;
            sign.origin = sign.ink.getBottomLeft();  // both signs stand on the baseline
            glyphs.push_back (sign);
            afterGlyph = true;
            return;
        }
        settingText = afterGlyph = false;
    }

    void setFont (const juce::Font& f) override
    {
        top().font = f;
        settingText = true;
        afterGlyph = false;
    }
    const juce::Font& getFont() override { return top().font; }

    // As the software renderer sets a glyph: its outline (one unit a font height) scaled to the
    // font, placed by `t`, then by the context's transform.
    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        const auto& font = top().font;
        const auto toWindow = t.followedBy (top().transform);
        const auto outlineToWindow = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                         .followedBy (toWindow);
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (number, outline);

        Glyph glyph;
        glyph.font = font;
        glyph.number = number;
        glyph.pixelHeight = font.getHeight() * std::hypot (toWindow.mat01, toWindow.mat11);
        glyph.origin = juce::Point<float>().transformedBy (toWindow);
        glyph.ink = outline.isEmpty() ? juce::Rectangle<float>() : outline.getBoundsTransformed (outlineToWindow);
        glyphs.push_back (glyph);
        settingText = afterGlyph = true;
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Font font;
    };
    State& top() { return stack.back(); }

    juce::Rectangle<int> window;
    std::vector<State> stack;
    bool settingText = false, afterGlyph = false;
};

// One line of text as it was set: consecutive glyphs of one font on one baseline, close
// enough together to be read as one.
struct TextRun
{
    const PanelRow* source = nullptr;
    juce::String row;
    juce::Rectangle<float> rowArea;  // window pixels
    std::vector<TextRecorder::Glyph> glyphs;
    juce::Rectangle<float> ink;

    bool sameGlyphsAs (const TextRun& other) const
    {
        if (glyphs.size() != other.glyphs.size())
            return false;
        for (size_t i = 0; i < glyphs.size(); ++i)
            if (glyphs[i].number != other.glyphs[i].number || glyphs[i].font != other.glyphs[i].font)
                return false;
        return true;
    }

    // JUCE shortens a text that does not fit its box to what fits and three dots.
    bool endsInDots() const
    {
        if (glyphs.size() < 3)
            return false;
        juce::Array<int> dot;
        juce::Array<float> xs;
        glyphs.back().font.getGlyphPositions (".", dot, xs);
        for (size_t i = glyphs.size() - 3; i < glyphs.size(); ++i)
            if (glyphs[i].number != dot[0])
                return false;
        return true;
    }

    juce::String describe() const
    {
        return row + " at " + ink.toString() + " in " + juce::String (glyphs.front().font.getTypefaceName()) + " "
               + juce::String (glyphs.front().pixelHeight, 1) + " px";
    }
};

bool continuesRun (const TextRun& run, const TextRecorder::Glyph& next)
{
    const auto& last = run.glyphs.back();
    return last.font == next.font && std::abs (last.origin.y - next.origin.y) < 0.5f && next.origin.x > last.origin.x
           && next.origin.x - last.ink.getRight() < 0.8f * last.pixelHeight;
}

// Every text of the panel in one state at one width, row by row, as the window paints it.
std::vector<TextRun> textRuns (const PanelState& state, int width)
{
    const float scale = (float) width / Layout::designWidth;
    const juce::Rectangle<int> window (0, 0, width, WindowSize::heightFor (width));
    std::vector<TextRun> runs;

    for (const auto& row : panelRows())
    {
        TextRecorder recorder (window);
        {
            juce::Graphics g (recorder);
            // Drawn alone, so that each glyph is known to belong to its row.
            g.addTransform (juce::AffineTransform::scale (scale));
            row.draw (g, row, state, {});
        }

        for (const auto& glyph : recorder.glyphs)
        {
            if (glyph.ink.isEmpty())
                continue;
            if (runs.empty() || runs.back().source != &row || ! continuesRun (runs.back(), glyph))
            {
                TextRun run;
                run.source = &row;
                run.row = juce::String (row.name) + " " + juce::String (row.index);
                run.rowArea = row.area * scale;
                run.ink = glyph.ink;
                runs.push_back (run);
            }
            runs.back().glyphs.push_back (glyph);
            runs.back().ink = runs.back().ink.getUnion (glyph.ink);
        }
    }
    return runs;
}

// The panel in the states that show its longest and most varied texts: every hint, the notes
// view in sharp and flat keys, every colour's chord names, every genre's cards, every knob's
// value at both ends of its range, the host's tempo, a queued section, the left hand's chord.
std::vector<std::pair<juce::String, PanelState>> panelStates()
{
    std::vector<std::pair<juce::String, PanelState>> states;
    auto add = [&] (const juce::String& name, std::function<void (PanelState&)> change)
    {
        PanelState s;
        s.engineReady = true;
        change (s);
        if (s.labels[0].chordName.isEmpty())
            s.labels = stripLabels (s.key(), s.latchedColour());
        states.emplace_back (name, s);
    };

    add ("resting", [] (PanelState&) {});
    add ("loading without audio", [] (PanelState& s) { s.engineReady = false; s.audioRunning = false; s.hint = noAudioText (true); });
    add ("no audio in a host", [] (PanelState& s) { s.audioRunning = false; s.hint = noAudioText (false); });
    add ("capture help", [] (PanelState& s) { s.pointerHint = TessarelEditor::captureHelpText(); s.takeReady = true; });
    add ("nothing to capture", [] (PanelState& s) { s.hint = TessarelEditor::captureNothingYetText(); });
    add ("tempo help", [] (PanelState& s) { s.pointerHint = tempoHelpText(); });
    add ("keys help", [] (PanelState& s) { s.pointerHint = keysHelpText(); });
    for (int octave = KeyMap::lowestOctave; octave <= KeyMap::highestOctave; ++octave)
        add ("legend " + juce::String (octave), [octave] (PanelState& s) { s.keyboardListening = true; s.keyboardOctave = octave; });

    const auto& split = parameterInfo (Param::split);
    for (int note = (int) split.minimum; note <= (int) split.maximum; ++note)
        add ("fingered, split " + juce::String (note), [note] (PanelState& s) {
            s.set (Param::chordInput, (float) ChordInput::fingered);
            s.set (Param::split, (float) note);
        });

    for (int key = 0; key < 12; ++key)
        for (const bool minor : { false, true })
        {
            add ("notes view, key " + juce::String (key) + (minor ? " minor" : " major"), [=] (PanelState& s) {
                s.set (Param::key, (float) key);
                s.set (Param::minor, minor ? 1.0f : 0.0f);
                s.set (Param::notes, 1.0f);
                s.pressedStrip = 3;
                s.pressedVariant = 4;
            });
            for (int colour = 0; colour < numChordColours; ++colour)
                add ("key " + juce::String (key) + (minor ? " minor" : " major") + ", colour " + juce::String (colour), [=] (PanelState& s) {
                    s.set (Param::key, (float) key);
                    s.set (Param::minor, minor ? 1.0f : 0.0f);
                    s.set (Param::colour, (float) colour);
                    // The readout shows the longest of the strips' names and numerals.
                    s.labels = stripLabels (s.key(), s.latchedColour());
                    for (const auto& label : s.labels)
                    {
                        if (label.chordName.length() > s.fingeredName.length())
                            s.fingeredName = label.chordName;
                        if (label.numeral.length() > s.fingeredNumeral.length())
                            s.fingeredNumeral = label.numeral;
                    }
                    s.fingeredChord = 0;
                });
        }

    for (int genre = 0; genre < (int) getStyleTable().genres.size(); ++genre)
        add ("genre " + juce::String (genre), [genre] (PanelState& s) { s.set (Param::style, (float) genre); s.queuedSection = 0; s.playingSection = 1; });

    const auto& knobs = knobParameters();
    for (int k = 0; k < (int) knobs.size(); ++k)
        for (const bool top : { false, true })
            add ("knob " + juce::String (k) + (top ? " at its top" : " at its bottom"), [=] (PanelState& s) {
                const auto& info = parameterInfo (knobs[(size_t) k]);
                s.set (info.param, top ? info.maximum : info.minimum);
                s.valueShownOnKnob = k;
            });

    add ("host's tempo", [] (PanelState& s) { s.followingHost = true; s.bpm = 188.25; });
    add ("slowest own tempo", [] (PanelState& s) { s.set (Param::tempo, parameterInfo (Param::tempo).minimum); });
    return states;
}

std::vector<int> checkedWidths()
{
    return { WindowSize::smallestWidth, (WindowSize::smallestWidth + WindowSize::defaultWidth) / 2, WindowSize::defaultWidth,
             WindowSize::largestWidth };
}
} // namespace

TEST (EditorText, TheRecorderSeesTheTextsOfThePanel)
{
    // The resting panel sets its captions, the strips' names and the hint: a recorder that
    // missed them would pass every check below.
    PanelState s;
    s.labels = stripLabels (s.key());
    const auto runs = textRuns (s, WindowSize::defaultWidth);
    for (const char* row : { "hint 0", "autoplay caption 0", "strip 0", "strip 7", "knob 0", "tempo 0", "key selector 0" })
        EXPECT_TRUE (std::any_of (runs.begin(), runs.end(), [&] (const TextRun& r) { return r.row == row; })) << row;

    // In E flat the drawn flats are read as part of the names they spell, so the checks below
    // hold them to their boxes as well: "E♭" on the first strip is one run, its sign among its
    // letters, and so is the bass label.
    s.set (Param::key, 3.0f);
    s.labels = stripLabels (s.key());
    const auto flats = textRuns (s, WindowSize::smallestWidth);
    for (const char* row : { "strip 0", "key selector 0" })
    {
        const auto signed_ = std::find_if (flats.begin(), flats.end(), [&] (const TextRun& r) {
            return r.row == row && r.glyphs.size() >= 2
                   && std::any_of (r.glyphs.begin(), r.glyphs.end(), [] (const TextRecorder::Glyph& g) { return g.drawnSign; });
        });
        EXPECT_NE (signed_, flats.end()) << row;
    }
}

TEST (EditorText, EveryTextIsLegibleAndFitsItsBoxAtEveryWidth)
{
    for (const int width : checkedWidths())
    {
        SCOPED_TRACE ("width " + juce::String (width).toStdString());
        for (const auto& [name, state] : panelStates())
        {
            SCOPED_TRACE (name.toStdString());
            const auto runs = textRuns (state, width);
            ASSERT_FALSE (runs.empty());

            for (size_t i = 0; i < runs.size(); ++i)
            {
                const auto& run = runs[i];
                for (const auto& glyph : run.glyphs)
                    EXPECT_GE (glyph.pixelHeight, smallestTextPixels - 0.01f) << run.describe();
                EXPECT_TRUE (run.rowArea.expanded (0.5f).contains (run.ink)) << run.describe() << " outside " << run.rowArea.toString();
                EXPECT_FALSE (run.endsInDots()) << run.describe() << " is cut short";

                // No text runs into another; an embossed letter is the same glyphs set again.
                for (size_t j = i + 1; j < runs.size(); ++j)
                {
                    if (! run.sameGlyphsAs (runs[j]))
                    {
                        EXPECT_FALSE (run.ink.intersects (runs[j].ink)) << run.describe() << " meets " << runs[j].describe();
                    }
                }
            }
        }
    }
}

TEST (EditorText, TheLargestWindowKeepsTheDesignedSizes)
{
    // The floor leaves the largest window alone: every text there is set as large as at twice
    // its width, halved.
    PanelState s;
    s.labels = stripLabels (s.key());
    const auto largest = textRuns (s, WindowSize::largestWidth);
    const auto twice = textRuns (s, 2 * WindowSize::largestWidth);
    ASSERT_EQ (largest.size(), twice.size());
    for (size_t i = 0; i < largest.size(); ++i)
        EXPECT_NEAR (largest[i].glyphs.front().pixelHeight, twice[i].glyphs.front().pixelHeight / 2.0f, 0.01f) << largest[i].describe();
}

TEST (EditorText, TheFloorCountsTheWindowsPixelsOnADenseDisplay)
{
    // A display that draws two pixels for each of the window's: the window's paint keeps its
    // small print 9 of the window's pixels tall, 18 of the display's, as on any other display.
    PanelState s;
    s.labels = stripLabels (s.key());
    const int width = WindowSize::smallestWidth;
    const float scale = (float) width / Layout::designWidth;
    TextRecorder recorder ({ 0, 0, 2 * width, 2 * WindowSize::heightFor (width) });
    {
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        paintWindow (g, s, scale);
    }
    ASSERT_FALSE (recorder.glyphs.empty());
    float smallest = 1000.0f;
    for (const auto& glyph : recorder.glyphs)
        smallest = std::min (smallest, glyph.pixelHeight);
    EXPECT_NEAR (smallest, 2.0f * smallestTextPixels, 0.01f);
}

//==============================================================================
namespace
{
// One character of a spelled name as it lands in the smallest window: how many rows its ink
// covers, and how dark that ink is over the box it covers.
struct CharacterInk
{
    int rows = 0;
    float darkness = 0.0f;  // the mean alpha of its inked pixels
};

// Draws `text` left-aligned in the smallest window's scale and reads the ink in the columns the
// character at `index` was given: the pen's advance before and after it. A thin stroke never
// covers a whole pixel, so its ink stays grey where a letter's strokes are dark.
CharacterInk inkOfCharacter (const juce::Font& designFont, const juce::String& text, int index)
{
    const float scale = (float) WindowSize::smallestWidth / Layout::designWidth;
    const juce::Rectangle<float> box (4.0f, 4.0f, 300.0f, 60.0f);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (310.0f * scale), juce::roundToInt (70.0f * scale), true);
    auto font = designFont;
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        font = legible (g, font);
        g.setFont (font);
        g.setColour (juce::Colours::black);
        drawSpelledText (g, text, box, juce::Justification::centredLeft);
    }
    const float from = (box.getX() + stringWidth (font, text.substring (0, index))) * scale;
    const float to = (box.getX() + stringWidth (font, text.substring (0, index + 1))) * scale;

    int top = image.getHeight(), bottom = -1;
    float alpha = 0.0f;
    int inked = 0;
    for (int x = (int) std::floor (from); x < (int) std::ceil (to); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const float a = image.getPixelAt (x, y).getFloatAlpha();
            if (a > 0.1f)
            {
                alpha += a;
                ++inked;
            }
            if (a > 0.25f)
            {
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
        }
    CharacterInk ink;
    if (bottom >= top)
        ink.rows = bottom - top + 1;
    if (inked > 0)
        ink.darkness = alpha / (float) inked;
    return ink;
}
} // namespace

TEST (EditorText, FlatsAndSharpsStandAsTallAndDarkAsTheLettersBesideThem)
{
    // The panel's note names in their faces and sizes, in the smallest window, where the floor
    // holds the small print at 9 px: each sign against the capital it follows or leads.
    struct Case { const char* what; juce::Font font; const char* text; int sign, capital; };
    const Case cases[] {
        { "chord name", serifFont (32.0f), "B\xe2\x99\xad", 1, 0 },
        { "coloured chord name", serifFont (32.0f), "E\xe2\x99\xadmadd9", 1, 0 },
        { "strip numeral", monoFont (10.0f, juce::Font::bold), "\xe2\x99\xadVII", 0, 1 },
        { "bass label", sansFont (9.0f, juce::Font::bold), "BASS \xc2\xb7 B\xe2\x99\xad", 8, 7 },
        { "notes cell", monoFont (11.0f, juce::Font::bold), "F\xe2\x99\xaf" "5", 1, 0 },
        { "key box", sansFont (13.0f, juce::Font::bold), "D\xe2\x99\xad \xe2\x96\xbe", 1, 0 },
        { "readout", serifFont (17.0f), "G\xe2\x99\xaf" "m7", 1, 0 },
        { "readout numeral", serifFont (13.0f, juce::Font::italic), "\xe2\x99\xadVII", 0, 1 },
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        const auto sign = inkOfCharacter (c.font, text, c.sign), capital = inkOfCharacter (c.font, text, c.capital);
        ASSERT_GT (capital.rows, 4) << c.what;
        EXPECT_GE ((float) sign.rows, 0.85f * (float) capital.rows) << c.what << ": the sign is " << sign.rows
                                                                      << " px tall beside a " << capital.rows << " px capital";
        EXPECT_GE (sign.darkness, 0.8f * capital.darkness) << c.what << ": the sign's ink is " << sign.darkness
                                                             << " dark, the capital's " << capital.darkness;
    }
}
