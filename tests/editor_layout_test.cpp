/*
 * Checks the editor's fixed geometry and text in design units: the serif font choice, the style
 * tab row, captions and strip labels taken from parameters and harmony, hit testing through
 * panelRows and controlAt, the resize limits and scale, knob angles, the sparkle pulse and the
 * rhythm miniature's step levels. Most tests call free functions of Layout, Decoration, Controls
 * and the panel rows directly. The label and resize tests build a processor without samples and an
 * editor on it, change parameters through the processor's parameter tree, and call
 * showCurrentState before reading getShownState. The last test sweeps every window width between
 * WindowSize's limits and maps design rectangles to pixels, so rounding can't take a control's
 * pixels away.
 */
#include "editor/Controls.h"
#include "editor/Decoration.h"
#include "editor/Fonts.h"
#include "editor/Layout.h"
#include "editor/WindowSize.h"
#include "editor/PanelRows.h"
#include "editor/TessarelEditor.h"
#include "host/SetParameter.h"
#include "processor/TessarelProcessor.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace
{
// Decodes the tests' escaped literals as UTF-8 so they compare equal to the strings the editor
// builds.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (EditorLayout, SerifFaceIsTheFirstInstalledCandidate)
{
    struct Case { juce::StringArray installed; const char* expected; };
    // The pick follows the chooser's own candidate order, not the installed order: Georgia wins
    // although Arial and Cambria come first, and Book Antiqua is passed over for Palatino
    // Linotype.
    const Case cases[] {
        { { "Arial", "Cambria", "Georgia", "DejaVu Serif" }, "Georgia" },
        { { "Book Antiqua", "Palatino Linotype" }, "Palatino Linotype" },
        { { "DejaVu Sans", "DejaVu Serif" }, "DejaVu Serif" },
        { { "georgia", "dejavu serif" }, "<Serif>" },  // names must match exactly
        { {}, "<Serif>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chooseSerifTypefaceName (c.installed), juce::String (c.expected)) << c.installed.joinIntoString (", ");

    // Ties the fallback string in the cases above to JUCE's own default serif name, so a fallback
    // result selects JUCE's default serif face.
    EXPECT_EQ (juce::Font::getDefaultSerifFontName(), "<Serif>");
}

TEST (EditorLayout, SerifFaceOfThisMachineIsChosenOnceFromItsFonts)
{
    const auto& chosen = getSerifTypefaceName();
    // The stored name must equal a fresh choice from this machine's fonts.
    EXPECT_EQ (chosen, chooseSerifTypefaceName (juce::Font::findAllTypefaceNames()));
    // Equal addresses show that each call returns the same stored object rather than choosing
    // again.
    EXPECT_EQ (&chosen, &getSerifTypefaceName());
}

TEST (EditorLayout, StyleTabsAreAsWideAsTheirNamesPlus26WithGapsOf5)
{
    const auto& genres = getStyleTable().genres;
    const auto row = Layout::styleTabs();
    ASSERT_EQ (row.size(), genres.size());

    const auto font = sansFont (11.5f, juce::Font::bold);
    // Tabs run left to right from x 160. Each pass moves x to the previous tab's right edge plus
    // the 5-unit gap, so a tab whose text is 40 wide spans 160 to 226 and the next one starts at
    // 231.
    float x = 160.0f;
    for (size_t i = 0; i < genres.size(); ++i)
    {
        SCOPED_TRACE (genres[i].name);
        const auto tab = Layout::styleTab ((int) i);
        // styleTab must return exactly the matching entry of styleTabs, so the per-index and
        // whole-row functions can't drift apart.
        EXPECT_EQ (tab, row[i]);
        EXPECT_FLOAT_EQ (tab.getX(), x);
        EXPECT_FLOAT_EQ (tab.getY(), 500.0f);
        EXPECT_FLOAT_EQ (tab.getHeight(), 26.0f);
        EXPECT_FLOAT_EQ (tab.getWidth(), stringWidth (font, utf8 (genres[i].name)) + 26.0f);
        x = tab.getRight() + 5.0f;
    }

    // Longer names make wider tabs: "Pop" is the narrowest, "Afro · Amapiano" the widest.
    EXPECT_LT (row[0].getWidth(), row[3].getWidth());
    EXPECT_GT (row[9].getWidth(), row[1].getWidth());
    // Indices past the end and below zero give an empty rectangle rather than a tab.
    EXPECT_TRUE (Layout::styleTab (10).isEmpty());
    EXPECT_TRUE (Layout::styleTab (-1).isEmpty());
}

TEST (EditorLayout, TempoLineSaysWhoseClockItIs)
{
    struct Case { double bpm; bool host; const char* text; };
    // The tempo is shown rounded to one decimal, so 172.04 gives 172.0 and 60.96 rounds up to
    // 61.0. The host flag only chooses the prefix.
    const Case cases[] {
        { 120.0, false, "Own clock  \xc2\xb7  120.0 BPM" },
        { 120.0, true, "Synced to host  \xc2\xb7  120.0 BPM" },
        { 95.5, true, "Synced to host  \xc2\xb7  95.5 BPM" },
        { 172.04, true, "Synced to host  \xc2\xb7  172.0 BPM" },
        { 60.96, true, "Synced to host  \xc2\xb7  61.0 BPM" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Decoration::tempoText (c.bpm, c.host), utf8 (c.text));
}

TEST (EditorLayout, PlateReadsLoadingUntilTheEngineIsReadyAndSaysWhenNoAudioRuns)
{
    // The arguments are engine readiness, then whether audio runs. Without audio the warning wins
    // whatever the engine's state; with audio, readiness chooses between the loading text and the
    // instrument name.
    EXPECT_EQ (Decoration::plateStatusText (false, true), utf8 ("LOADING\xe2\x80\xa6"));
    EXPECT_EQ (Decoration::plateStatusText (true, true), "CONCERT GRAND");
    EXPECT_EQ (Decoration::plateStatusText (false, false), "NO AUDIO OUTPUT");
    EXPECT_EQ (Decoration::plateStatusText (true, false), "NO AUDIO OUTPUT");
}

TEST (EditorLayout, KeySelectorSpellsBlackKeysWithFlatsExceptFSharp)
{
    // Indexed by pitch class from 0 (C) to 11; every label then gets the same suffix after a
    // space.
    const char* expected[] { "C", "D\xe2\x99\xad", "D", "E\xe2\x99\xad", "E", "F", "F\xe2\x99\xaf", "G", "A\xe2\x99\xad", "A",
                             "B\xe2\x99\xad", "B" };
    for (int key = 0; key < 12; ++key)
        EXPECT_EQ (Controls::keySelectorText (key), utf8 (expected[key]) + utf8 (" \xe2\x96\xbe")) << key;
}

// The window reads the key and the mode from the parameters and labels the strips from the
// harmony: numerals, chord names, and the bass note the lower box plays (the chord's root).
TEST (EditorLayout, StripLabelsFollowTheKey)
{
    TessarelProcessor processor { TessarelProcessor::Options::withoutSamples() };
    TessarelEditor editor (processor);
    // Sets a parameter by its plain value. convertTo0to1 maps it into the normalised range that
    // setValueNotifyingHost takes, so key 9 lands at its own position in the key range.
    auto set = [&] (const char* id, float v) {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };

    struct Case { int key; bool minor; const char* numerals; const char* names; const char* bass; };
    // Each case holds the eight strips' numerals, chord names and bass notes joined by spaces. The
    // key is a pitch class, as in the key selector test, so 9 is A; the last strip plays D in C
    // major and E in A minor.
    const Case cases[] {
        { 0, false, "I ii iii IV V vi \xe2\x99\xadVII V/V", "C Dm Em F G Am B\xe2\x99\xad D", "C D E F G A B\xe2\x99\xad D" },
        { 9, true, "i ii\xc2\xb0 III iv v VI VII V", "Am B\xc2\xb0 C Dm Em F G E", "A B C D E F G E" },
        // Spelled from F♯ major's own scale.
        { 6, false, "I ii iii IV V vi \xe2\x99\xadVII V/V",
          "F\xe2\x99\xaf G\xe2\x99\xafm A\xe2\x99\xafm B C\xe2\x99\xaf D\xe2\x99\xafm E G\xe2\x99\xaf",
          "F\xe2\x99\xaf G\xe2\x99\xaf A\xe2\x99\xaf B C\xe2\x99\xaf D\xe2\x99\xaf E G\xe2\x99\xaf" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + (c.minor ? " minor" : " major"));
        set ("key", (float) c.key);
        set ("minor", c.minor ? 1.0f : 0.0f);
        // getShownState keeps what the editor last read, so it must be refreshed after both
        // parameters change or it would still show the previous key.
        editor.showCurrentState();

        juce::StringArray numerals, names, bass;
        for (const auto& label : editor.getShownState().labels)
        {
            numerals.add (label.numeral);
            names.add (label.chordName);
            bass.add (label.bass);
        }
        EXPECT_EQ (numerals.joinIntoString (" "), utf8 (c.numerals));
        EXPECT_EQ (names.joinIntoString (" "), utf8 (c.names));
        EXPECT_EQ (bass.joinIntoString (" "), utf8 (c.bass));
        // Each strip's tone cells must equal stripToneCells for the same key and mode, so the
        // cells and the text labels come from one harmony.
        for (int i = 0; i < numStrips; ++i)
            EXPECT_EQ (editor.getShownState().labels[(size_t) i].cells, stripToneCells ({ c.key, c.minor }, i)) << i;
    }
}

// A knob is captioned with its parameter's name and a voicing button with its label, so a
// control shows what the host calls it.
TEST (EditorLayout, ControlCaptionsComeFromTheParameterDeclarations)
{
    struct Case { const char* row; int index; const char* text; };
    const Case cases[] {
        { "knob", 0, "VOLUME" }, { "knob", 1, "REVERB" }, { "knob", 2, "TONE" }, { "knob", 3, "HUMANIZE" }, { "knob", 4, "RESONANCE" },
        { "voicing button", 0, "Smooth" }, { "voicing button", 1, "Open" }, { "voicing button", 2, "Wide" },
        { "chords tab", 0, "CHORDS" }, { "notes tab", 0, "NOTES" }, { "style tab", 1, "R&B \xc2\xb7 Soul" },
        { "colour button", 0, "Plain" }, { "colour button", 1, "7" }, { "colour button", 5, "6" },
        { "chord source button", 0, "Strips" }, { "chord source button", 1, "Fingered" },
    };
    for (const auto& c : cases)
    {
        // Rows are looked up by row name and index; text is the caption drawn for that control.
        const auto* row = findPanelRow (c.row, c.index);
        ASSERT_NE (row, nullptr) << c.row << " " << c.index;
        EXPECT_EQ (row->text, utf8 (c.text)) << c.row << " " << c.index;
    }
    // One past the last knob, voicing button and colour button gives nullptr, which pins their
    // counts at five, three and six.
    EXPECT_EQ (findPanelRow ("knob", 5), nullptr);
    EXPECT_EQ (findPanelRow ("voicing button", 3), nullptr);
    EXPECT_EQ (findPanelRow ("colour button", 6), nullptr);
}

// A click goes to the first control whose bounds hold it; no two controls share a point, so
// the order of the rows never decides which one answers.
TEST (EditorLayout, EveryControlAnswersInsideItsBoundsAndNoTwoOverlap)
{
    // Only rows that answer the pointer are kept; isControl leaves out purely drawn rows.
    std::vector<const PanelRow*> controls;
    for (const auto& row : panelRows())
        if (row.isControl())
            controls.push_back (&row);

    // Key, mode, two views, eight strips, the genres, six cards, three voicings, the tempo
    // line, the hint line, the take, two chord sources, the knobs, six colours, the sustain
    // and hold toggles and the three section buttons.
    EXPECT_EQ (controls.size(), (size_t) (4 + numStrips + 6 + 3 + 2 + 1 + 2 + 5 + 6 + 2 + 3) + getStyleTable().genres.size());

    for (const auto* control : controls)
    {
        SCOPED_TRACE (juce::String (control->name) + " " + juce::String (control->index));
        ASSERT_FALSE (control->bounds.isEmpty());
        // controlAt treats bounds as half-open: the top-left corner hits the control and the
        // bottom-right corner does not, so two controls that touch along an edge never both claim
        // it.
        EXPECT_EQ (controlAt (control->bounds.getCentre()), control);
        EXPECT_EQ (controlAt (control->bounds.getTopLeft()), control);
        EXPECT_NE (controlAt (control->bounds.getBottomRight()), control);  // half-open
        // bounds is where a control answers and area is where it is drawn; a control may draw
        // wider than it answers but never answers outside its drawing.
        EXPECT_TRUE (control->area.contains (control->bounds));
        for (const auto* other : controls)
            EXPECT_TRUE (other == control || ! control->bounds.intersects (other->bounds)) << other->name << " " << other->index;
    }

    // A point near the design's top-left corner lies on no control.
    EXPECT_EQ (controlAt ({ 10.0f, 10.0f }), nullptr);
}

TEST (EditorLayout, EditorIsResizableAtAFixedRatioBetweenItsLimits)
{
    TessarelProcessor processor { TessarelProcessor::Options::withoutSamples() };
    TessarelEditor editor (processor);

    EXPECT_TRUE (editor.isResizable());
    // The editor opens at 1120 by 665, which is 0.875 of 1280 by 760 in both directions.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1120, 665));

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMinimumHeight(), 570);
    // As large as 1920 × 1140, or as the main screen holds with a frame and a title bar.
    int largest = 1920;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        largest = std::min ({ largest, display->userArea.getWidth() - 16, (int) ((display->userArea.getHeight() - 64) * 1280.0 / 760.0) });
    EXPECT_EQ (constrainer->getMaximumWidth(), largest);
    // The maximum height follows from the maximum width through the ratio, rounded; 1920 gives
    // 1140.
    EXPECT_EQ (constrainer->getMaximumHeight(), juce::roundToInt (largest * 760.0 / 1280.0));
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1280.0 / 760.0);

    // The corner grip is the only child.
    ASSERT_EQ (editor.getNumChildComponents(), 1);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (editor.getChildComponent (0)), nullptr);

    struct Case { int width, height; float scale; };
    // The scale is the width over 1280, so 960 gives 0.75 and 1920 gives 1.5.
    for (const auto& c : { Case { 960, 570, 0.75f }, Case { 1120, 665, 0.875f }, Case { 1920, 1140, 1.5f } })
    {
        editor.setSize (c.width, c.height);
        EXPECT_FLOAT_EQ (editor.getScale(), c.scale);
    }

    // A drag that breaks the ratio or the limits comes out corrected.
    for (const auto wanted : { juce::Rectangle<int> (0, 0, 1600, 700), { 0, 0, 900, 900 }, { 0, 0, 400, 300 },
                               { 0, 0, 2600, 1500 } })
    {
        SCOPED_TRACE (wanted.toString());
        auto bounds = wanted;
        // With the last two flags set, the drag moves the bottom and right edges and the top-left
        // stays put. The 4000-square limits are wide enough that only the constrainer's own limits
        // change the result.
        constrainer->checkBounds (bounds, { 0, 0, 1120, 665 }, { 0, 0, 4000, 4000 }, false, false, true, true);
        // The 0.004 tolerance allows for rounding width and height to whole pixels.
        EXPECT_NEAR ((double) bounds.getWidth() / (double) bounds.getHeight(), 1280.0 / 760.0, 0.004);
        EXPECT_GE (bounds.getWidth(), 960);
        EXPECT_LE (bounds.getWidth(), 1920);
        EXPECT_GE (bounds.getHeight(), 570);
        EXPECT_LE (bounds.getHeight(), 1140);
    }
}

TEST (EditorLayout, KnobsSweep270DegreesFromLowerLeft)
{
    // The angle is linear in the normalised value: -0.75π at 0, 0 at 0.5 and +0.75π at 1, a
    // 270-degree sweep in all.
    EXPECT_NEAR (Controls::knobAngle (0.0f), -0.75f * juce::MathConstants<float>::pi, 1.0e-6f);
    EXPECT_NEAR (Controls::knobAngle (0.5f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (Controls::knobAngle (1.0f), 0.75f * juce::MathConstants<float>::pi, 1.0e-6f);
}

TEST (EditorLayout, SparklePulsesBetween60And100PercentEvery2Point73Seconds)
{
    float lowest = 1.0f, highest = 0.0f;
    // Three seconds in steps of 0.01 covers more than one full period of the pulse.
    for (int tick = 0; tick < 300; ++tick)
    {
        const float a = Decoration::sparkleAlpha (0.01f * (float) tick);
        lowest = juce::jmin (lowest, a);
        highest = juce::jmax (highest, a);
    }
    EXPECT_NEAR (lowest, 0.6f, 1.0e-3f);
    EXPECT_NEAR (highest, 1.0f, 1.0e-3f);

    // The pulse advances 2.3 radians a second, so one period is 2π / 2.3, about 2.73 s, and alpha
    // must repeat after it.
    const float period = juce::MathConstants<float>::twoPi / 2.3f;
    EXPECT_NEAR (Decoration::sparkleAlpha (0.4f), Decoration::sparkleAlpha (0.4f + period), 1.0e-4f);
}

TEST (EditorLayout, RhythmMiniatureRanksHitsArpeggiosAndBass)
{
    const StylePattern probe { "probe", "test", 8, "Xx--..-.", ".-.-X5.-", "..2.....", 0.0f };
    // Reading each step's column across the three strings: step 0, 'X' in the first string, gives
    // 1.0; step 1, 'x', gives 0.62; step 2, the digit 2 in the third string, gives 0.35 + 0.13 × 2
    // = 0.61. A '-' in the first string gives 0.22, and a '-' only in the second gives 0.14.
    const float expected[] { 1.0f, 0.62f, 0.35f + 0.13f * 2.0f, 0.22f, 0.42f, 0.42f, 0.22f, 0.14f };
    for (int step = 0; step < 8; ++step)
        EXPECT_FLOAT_EQ (Controls::patternStepLevel (probe, step), expected[step]) << step;

    // An arpeggio tone ranks above a held chord.
    const StylePattern arpOverHold { "p", "t", 1, "-", "-", "9", 0.0f };
    // The digit 9 gives 0.35 + 1.17 = 1.52, well past 1.0, and it outranks the '-' in the first
    // string, which alone would give 0.22.
    EXPECT_FLOAT_EQ (Controls::patternStepLevel (arpOverHold, 0), 0.35f + 0.13f * 9.0f);
}

// At every width the window can take, from the smallest up, each control keeps pixels of its own
// that answer it, inside the cabinet, and none of them answers for two controls; the places
// kept for the coming controls stay clear of everything drawn today.
TEST (EditorLayout, EveryWindowWidthKeepsEachControlItsOwnPixels)
{
    // controls are the rows that answer the pointer. drawn is every row except the backdrop and
    // the lower panel, which the kept places must sit on.
    std::vector<const PanelRow*> controls, drawn;
    for (const auto& row : panelRows())
    {
        if (row.isControl())
            controls.push_back (&row);
        const juce::String name (row.name);
        if (name != "backdrop" && name != "lower panel")
            drawn.push_back (&row);
    }
    const auto coming = Layout::comingControlAreas();

    // The pixels whose centres lie in a rectangle of design units, at this many pixels a unit.
    auto pixelsOf = [] (juce::Rectangle<float> r, double scale) {
        // Pixel k has its centre at k + 0.5, so the first pixel whose centre lies at or past
        // x·scale is ceil(x·scale − 0.5). At scale 0.75, x 160 gives 120, and a right edge at 226
        // gives ceil(169.0) = 169, an exclusive end that matches half-open bounds.
        const int left = (int) std::ceil ((double) r.getX() * scale - 0.5), right = (int) std::ceil ((double) r.getRight() * scale - 0.5);
        const int top = (int) std::ceil ((double) r.getY() * scale - 0.5), bottom = (int) std::ceil ((double) r.getBottom() * scale - 0.5);
        return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    };

    // Every integer width is tried, because edges round to different pixels at each width and one
    // unlucky width could merge two controls.
    for (int width = WindowSize::smallestWidth; width <= WindowSize::largestWidth; ++width)
    {
        const double scale = width / 1280.0;
        const auto inside = pixelsOf (Layout::cabinet.toFloat(), scale);
        std::vector<juce::Rectangle<int>> pixels;
        for (const auto* control : controls)
            pixels.push_back (pixelsOf (control->bounds, scale));

        for (size_t i = 0; i < controls.size(); ++i)
        {
            const auto& own = pixels[i];
            const auto* control = controls[i];
            // A control with no pixels, or with pixels outside the cabinet, is reported and its
            // further checks are skipped, since its centre would mean nothing.
            if (own.isEmpty() || ! inside.contains (own))
            {
                ADD_FAILURE() << control->name << " " << control->index << " at " << width << ": " << own.toString();
                continue;
            }
            const auto middle = own.getCentre();
            // Converts the middle pixel's centre back to design units, so this asks what a click
            // in the middle of that pixel would hit.
            if (controlAt (((middle.toDouble() + juce::Point<double> (0.5, 0.5)) / scale).toFloat()) != control)
                ADD_FAILURE() << control->name << " " << control->index << " misses its pixel " << middle.toString() << " at " << width;
            // Starting j just past i tests each pair once.
            for (size_t j = i + 1; j < controls.size(); ++j)
                if (own.intersects (pixels[j]))
                    ADD_FAILURE() << control->name << " " << control->index << " and " << controls[j]->name << " "
                                  << controls[j]->index << " share pixels at " << width;
        }

        for (const auto& area : coming)
        {
            // Kept places are widened to every pixel they touch, which is stricter than the
            // pixel-centre rule used for controls, so they can't share even a partly covered pixel
            // with a drawn row.
            const auto kept = (area * (float) scale).getSmallestIntegerContainer();
            if (! inside.contains (kept) || ! (Layout::lowerPanel * (float) scale).contains (area * (float) scale))
                ADD_FAILURE() << "kept place " << area.toString() << " leaves the lower panel at " << width;
            for (const auto* row : drawn)
                if (kept.intersects ((row->area * (float) scale).getSmallestIntegerContainer()))
                    ADD_FAILURE() << "kept place " << area.toString() << " meets " << row->name << " " << row->index << " at " << width;
        }
        // The overlap test between kept places works in design units, so it gives the same result
        // at every width.
        for (size_t i = 0; i < coming.size(); ++i)
            for (size_t j = i + 1; j < coming.size(); ++j)
                if (coming[i].intersects (coming[j]))
                    ADD_FAILURE() << "kept places " << coming[i].toString() << " and " << coming[j].toString() << " overlap";
    }
}
