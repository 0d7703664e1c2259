#include "PixelDiff.h"
#include "editor/Layout.h"
#include "editor/PanelPainter.h"
#include "editor/TessarelEditor.h"
#include "processor/TessarelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace tessarel;

namespace
{
// Paints the panel at one pixel per design unit, so design coordinates can be sampled directly.
class EditorDrawing : public ::testing::Test
{
protected:
    // Every parameter starts at its default: C major, the knobs where a fresh instrument has them.
    EditorDrawing() { state.labels = stripLabels (state.key()); }

    juce::Colour paintAndSample (float x, float y)
    {
        juce::Image image (juce::Image::ARGB, 1280, 760, true);
        {
            juce::Graphics g (image);
            paintPanel (g, state);
        }
        return image.getPixelAt ((int) x, (int) y);
    }

    static bool isIvory (juce::Colour c) { return c.getRed() > 0xE0 && c.getGreen() > 0xD8 && c.getBlue() > 0xC0; }
    static bool isDark (juce::Colour c) { return c.getBrightness() < 0.2f; }
    static bool isGolden (juce::Colour c)
    {
        return c.getRed() > 0xA0 && c.getGreen() > 0x80 && c.getRed() > c.getBlue() + 0x30;
    }

    PanelState state;
};
} // namespace

TEST_F (EditorDrawing, LitStripSinksFiveUnitsAndLosesItsShadow)
{
    const float centreX = 56.0f + 3 * 147.125f + 69.0f;
    struct Case { int active, pressed; bool lit; };
    for (const auto& c : { Case { -1, -1, false }, Case { 3, -1, true }, Case { -1, 3, true }, Case { 3, 3, true }, Case { 4, 2, false } })
    {
        SCOPED_TRACE (juce::String (c.active) + " / " + juce::String (c.pressed));
        state.activeStrip = c.active;
        state.pressedStrip = c.pressed;
        EXPECT_EQ (isIvory (paintAndSample (centreX, 114.0f)), ! c.lit);  // the resting top edge
        EXPECT_EQ (isIvory (paintAndSample (centreX, 470.0f)), c.lit);    // below the resting bottom
    }
}

TEST_F (EditorDrawing, NotesViewHighlightsTheLastPressedCellOfALitStrip)
{
    state.set (Param::notes, 1.0f);
    struct Case { int active, pressed, variant, highlightedCell; };
    const Case cases[] {
        { 2, -1, 4, 2 },   // lit by MIDI, last mouse press on the third cell
        { -1, 2, 7, 5 },   // held with the mouse
        { 2, -1, 0, -1 },  // a chord-view press marks no cell
        { 2, -1, 1, -1 },
        { -1, -1, 4, -1 }, // unlit
        { 5, -1, 4, -1 },  // another strip is lit
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.active) + " " + juce::String (c.pressed) + " " + juce::String (c.variant));
        state.activeStrip = c.active;
        state.pressedStrip = c.pressed;
        state.pressedVariant = c.variant;
        const bool lit = c.active == 2 || c.pressed == 2;
        const float cellsTop = (lit ? 117.0f : 112.0f) + 84.0f;
        const float x = 56.0f + 2 * 147.125f + 10.0f;

        for (int m = 0; m < 6; ++m)
        {
            const auto pixel = paintAndSample (x, cellsTop + 44.833332f * (float) m + 20.0f);
            EXPECT_EQ (isDark (pixel), m == c.highlightedCell) << "cell " << m;
        }
    }
}

TEST_F (EditorDrawing, PlayheadLightsOnlyTheSelectedCardWhileAStripSounds)
{
    // Pop / Anthem, "X.x.X.x.X.x.X.x.": step 4 is a full-height chord hit.
    state.set (Param::style, 0.0f);
    state.set (Param::pattern, 1.0f);
    state.currentStep = 4;
    const float slot = 109.33333f / 16.0f;
    const float barX = 56.0f + 141.33333f + 12.0f + 1.0f + 4.0f * slot + 2.0f;
    const float selectedBarY = 542.0f + 10.0f + 72.0f - 10.0f;

    state.activeStrip = 0;
    EXPECT_EQ (paintAndSample (barX, selectedBarY), juce::Colours::white);

    state.activeStrip = -1;
    EXPECT_TRUE (isGolden (paintAndSample (barX, selectedBarY)));

    // The same step on an unselected card (card 0, "Ballad") never shows the playhead.
    state.activeStrip = 0;
    const float unselectedBarX = barX - 141.33333f;
    EXPECT_NE (paintAndSample (unselectedBarX, 540.0f + 10.0f + 72.0f - 8.0f), juce::Colours::white);
}

TEST_F (EditorDrawing, KnobPointerAndArcFollowTheValue)
{
    // The volume knob, at whatever size its row gives it.
    const auto centre = Layout::knobCentre (0);
    const float s = Layout::knobScale (0), cx = centre.x, cy = centre.y;
    const float d = 15.0f * s * std::sqrt (0.5f);
    const juce::Point<float> lowerLeft { cx - d, cy + d }, lowerRight { cx + d, cy + d }, arcTop { cx, cy - 37.0f * s };

    state.set (Param::volume, 0.0f);
    EXPECT_TRUE (isGolden (paintAndSample (lowerLeft.x, lowerLeft.y)));
    EXPECT_FALSE (isGolden (paintAndSample (lowerRight.x, lowerRight.y)));
    EXPECT_FALSE (isGolden (paintAndSample (arcTop.x, arcTop.y)));

    state.set (Param::volume, 1.0f);
    EXPECT_FALSE (isGolden (paintAndSample (lowerLeft.x, lowerLeft.y)));
    EXPECT_TRUE (isGolden (paintAndSample (lowerRight.x, lowerRight.y)));
    EXPECT_TRUE (isGolden (paintAndSample (arcTop.x, arcTop.y)));
}

TEST_F (EditorDrawing, ButtonsLightForTheirState)
{
    struct Case { const char* name; std::function<void (PanelState&, bool)> apply; float x, y; };
    const Case cases[] {
        { "minor", [] (PanelState& s, bool on) { s.set (Param::minor, on ? 1.0f : 0.0f); }, 1008.0f, 52.0f },
        { "notes", [] (PanelState& s, bool on) { s.set (Param::notes, on ? 1.0f : 0.0f); }, 1170.0f, 52.0f },
        { "chords", [] (PanelState& s, bool on) { s.set (Param::notes, on ? 0.0f : 1.0f); }, 1092.0f, 52.0f },
        { "voicing Wide", [] (PanelState& s, bool on) { s.set (Param::voicing, on ? 2.0f : 0.0f); }, 246.0f, 682.0f },
        { "style Gospel", [] (PanelState& s, bool on) { s.set (Param::style, on ? 2.0f : 0.0f); }, Layout::styleTab (2).getX() + 5.0f, 514.0f },
        { "sustain lamp", [] (PanelState& s, bool on) { s.set (Param::sustain, on ? 1.0f : 0.0f); }, 1070.0f, 674.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.apply (state, true);
        EXPECT_TRUE (isGolden (paintAndSample (c.x, c.y)));
        c.apply (state, false);
        EXPECT_FALSE (isGolden (paintAndSample (c.x, c.y)));
    }
}

TEST (EditorPaint, PaintsTheWholeWindowAtEverySize)
{
    TessarelProcessor processor (TessarelProcessor::Options::withoutSamples());
    TessarelEditor editor (processor);

    for (const auto width : { 800, 1120, 1920 })
    {
        const int height = width * 760 / 1280;
        editor.setSize (width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        // The corners are opaque cabinet, nothing is left transparent.
        for (const auto p : { juce::Point<int> (0, 0), { width - 1, 0 }, { 0, height - 1 }, { width - 1, height - 1 },
                              { width / 2, height / 2 } })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 255) << width << " " << p.toString();
    }
}

// A host may automate a knob to not-a-number, which the framework stores as it comes. The
// audio thread reads it as the bottom of the range; the window must draw it the same way.
TEST (EditorPaint, KnobsAutomatedToNotANumberDrawAsTheirBottom)
{
    TessarelProcessor processor (TessarelProcessor::Options::withoutSamples());
    TessarelEditor editor (processor);

    const auto paintWithKnobsAt = [&] (float value)
    {
        for (const char* id : { "volume", "reverb", "tone", "humanize" })
            processor.apvts.getParameter (id)->setValueNotifyingHost (value);
        // The window shows what it last read; a host's change reaches it at the next tick.
        editor.showCurrentState();
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    };

    const auto atBottom = paintWithKnobsAt (0.0f);
    const auto atNaN = paintWithKnobsAt (std::numeric_limits<float>::quiet_NaN());
    const auto atTop = paintWithKnobsAt (1.0f);

    EXPECT_EQ (PixelDiff::countDifferentPixels (atBottom, atNaN), 0);
    EXPECT_GT (PixelDiff::countDifferentPixels (atBottom, atTop), 100);  // the comparison sees the knobs at all
}
