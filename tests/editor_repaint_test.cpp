#include "PixelDiff.h"
#include "editor/Layout.h"
#include "editor/TessarelEditor.h"
#include "host/SetParameter.h"
#include "processor/TessarelProcessor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessarel;

namespace
{
// Keeps the areas the editor asks to repaint instead of handing them to a window, so a test
// can paint exactly those into a picture that stands in for the screen.
class RecordingEditor final : public TessarelEditor
{
public:
    using TessarelEditor::TessarelEditor;

    std::vector<juce::Rectangle<int>> requested;

protected:
    void repaintPixels (juce::Rectangle<int> area) override { requested.push_back (area); }
};

class EditorRepaint : public ::testing::Test
{
protected:
    EditorRepaint() { processor.prepareToPlay (48000.0, 256); }

    void open (int width)
    {
        editor = std::make_unique<RecordingEditor> (processor);
        editor->setSize (width, juce::roundToInt ((float) width * 760.0f / 1280.0f));
        screen = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        editor->requested.clear();
        paintWhole (screen);
    }

    void paintWhole (juce::Image& image)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    // What a window does with the requests: one paint clipped to all of them.
    void paintRequested()
    {
        juce::RectangleList<int> region;
        for (const auto& area : editor->requested)
            region.add (area);
        editor->requested.clear();
        if (region.isEmpty())
            return;

        juce::Graphics g (screen);
        g.reduceClipRegion (region);
        editor->paintEntireComponent (g, true);
    }

    int requestedPixels() const
    {
        juce::RectangleList<int> region;
        for (const auto& area : editor->requested)
            region.add (area);
        int pixels = 0;
        for (const auto& r : region)
            pixels += r.getWidth() * r.getHeight();
        return pixels;
    }

    void set (const char* id, float plainValue) { setParameter (processor, id, plainValue); }

    juce::MouseEvent eventAt (juce::Point<float> design, int clicks = 1)
    {
        const auto pixel = design * editor->getScale();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pixel,
                                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, editor.get(),
                                 editor.get(), now, pixel, now, clicks, false);
    }

    void click (juce::Point<float> design)
    {
        editor->mouseDown (eventAt (design));
        editor->mouseUp (eventAt (design));
    }

    TessarelProcessor processor { TessarelProcessor::Options::withoutSamples() };
    std::unique_ptr<RecordingEditor> editor;
    juce::Image screen;
};

juce::Point<float> stripPoint (int strip, float y) { return { 56.0f + 147.125f * (float) strip + 60.0f, y }; }
} // namespace

// The window is brought up to date piece by piece through a run of changes of every kind,
// from the timer, the mouse and the host; at the end it must look exactly like a full paint.
TEST_F (EditorRepaint, PiecewiseRepaintsEndAsAFullPaintOfTheFinalState)
{
    struct Step { const char* what; std::function<void()> change; };
    const auto tick = [this] { editor->timerCallback(); };
    const auto knob = [] (int k) { return Layout::knob (k).getCentre(); };

    // Changes that redraw the whole window come first, so every local change after them
    // has to stand on its own until the end.
    const std::vector<Step> steps {
        { "silence fills the meter", [&] { for (int i = 0; i < 80; ++i) tick(); } },
        { "another key and mode", [&] { editor->setParameterFromEditor ("key", 3.0f); click (Layout::modeToggle.getCentre()); } },
        { "the notes view", [&] { click (Layout::notesTab.getCentre()); } },
        { "a note cell held and MIDI on the next strip", [&] {
              editor->mouseDown (eventAt (stripPoint (1, 330.0f)));
              processor.statusBoard().setActiveStrip (2);
              tick(); } },
        { "released", [&] { editor->mouseUp (eventAt (stripPoint (1, 330.0f))); tick(); } },
        { "back to chords", [&] { click (Layout::chordsTab.getCentre()); } },
        { "the piano is ready", [&] { processor.statusBoard().setEngineReady (true); tick(); } },
        { "the output moves", [&] { for (float peak : { 0.5f, 0.1f, 0.9f, 0.0f, 0.3f }) { processor.statusBoard().setOutputLevel (peak); tick(); } } },
        { "a strip sounds from MIDI", [&] { processor.statusBoard().setActiveStrip (4); tick(); } },
        { "the host picks a pattern", [&] { set ("pattern", 3.0f); tick(); } },
        { "the playhead steps", [&] { for (int s : { 0, 1, 2, 7, 15 }) { processor.statusBoard().setCurrentStep (s); tick(); } } },
        { "the mouse holds the next strip", [&] { editor->mouseDown (eventAt (stripPoint (5, 300.0f))); } },
        { "and lets go", [&] { editor->mouseUp (eventAt (stripPoint (5, 300.0f))); } },
        { "a knob turns", [&] {
              editor->mouseDown (eventAt (knob (2)));
              editor->mouseDrag (eventAt (knob (2) - juce::Point<float> (0.0f, 30.0f)));
              editor->mouseUp (eventAt (knob (2))); } },
        { "a double-click resets a knob", [&] {
              editor->mouseDown (eventAt (knob (0), 2));
              editor->mouseUp (eventAt (knob (0))); } },
        { "the host automates a knob", [&] { set ("humanize", 0.9f); tick(); } },
        { "voicing, sustain and a card", [&] {
              click (Layout::voicingButton (2).getCentre());
              click (Layout::sustainToggle.getCentre());
              click (Layout::patternCard (5).getCentre()); } },
        { "another genre", [&] { click (Layout::styleTab (4).getCentre()); } },
        { "the host's tempo", [&] { processor.statusBoard().setTempo (95.5, true); tick(); } },
        { "a pattern plays again", [&] { set ("pattern", 1.0f); processor.statusBoard().setCurrentStep (4); tick(); processor.statusBoard().setCurrentStep (5); tick(); } },
        { "the MIDI strip ends", [&] { processor.statusBoard().setActiveStrip (-1); tick(); } },
        { "the sparkle and the meter run on", [&] { processor.statusBoard().setOutputLevel (0.2f); for (int i = 0; i < 20; ++i) tick(); } },
    };

    for (const int width : { 1120, 800, 1333 })
    {
        SCOPED_TRACE (width);
        open (width);

        for (const auto& step : steps)
        {
            step.change();
            paintRequested();
        }

        juce::Image whole (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        paintWhole (whole);
        EXPECT_EQ (PixelDiff::countDifferentPixels (screen, whole), 0);

        editor.reset();
        processor.statusBoard().setActiveStrip (-1);
        processor.statusBoard().setCurrentStep (-1);
        processor.statusBoard().setEngineReady (false);
        processor.statusBoard().setOutputLevel (0.0f);
        for (const auto* id : { "pattern", "notes", "key", "minor", "style", "voicing", "sustain", "volume", "tone", "humanize" })
            set (id, processor.apvts.getParameter (id)->convertFrom0to1 (processor.apvts.getParameter (id)->getDefaultValue()));
    }
}

// Left alone with nothing playing, the window repaints the emblem's sparkle and nothing else.
TEST_F (EditorRepaint, AnIdleWindowRepaintsOnlyTheSparkle)
{
    open (1120);
    processor.statusBoard().setEngineReady (true);
    for (int i = 0; i < TessarelEditor::levelHistorySize + 5; ++i)
        editor->timerCallback();
    editor->requested.clear();

    const auto sparkle = repaintRegion ({ Layout::sparkleArea(), true }, editor->getScale(), editor->getWidth(), editor->getHeight());
    for (int i = 0; i < 90; ++i)
        editor->timerCallback();

    EXPECT_FALSE (editor->requested.empty()) << "the sparkle pulses";
    for (const auto& area : editor->requested)
        EXPECT_TRUE (sparkle.containsRectangle (area)) << area.toString();
    int pixels = 0;
    for (const auto& r : sparkle)
        pixels += r.getWidth() * r.getHeight();
    EXPECT_LT (pixels, 200);
}

// While a pattern plays, a tick repaints the meter, the sparkle and the playhead's two bars.
TEST_F (EditorRepaint, APlayingTickRepaintsTheMeterAndThePlayhead)
{
    open (1120);
    set ("pattern", 3.0f);
    processor.statusBoard().setActiveStrip (3);
    processor.statusBoard().setCurrentStep (0);
    editor->timerCallback();
    editor->requested.clear();

    processor.statusBoard().setOutputLevel (0.7f);
    processor.statusBoard().setCurrentStep (1);
    editor->timerCallback();

    const auto region = [this] (juce::Rectangle<float> area) {
        return repaintRegion ({ area, true }, editor->getScale(), editor->getWidth(), editor->getHeight());
    };
    const auto steps = getStyleTable().genres[0].patterns[3].steps;
    juce::RectangleList<int> requested, allowed;
    for (const auto& area : editor->requested)
        requested.add (area);
    for (const auto& area : { Layout::sparkleArea(), Layout::levelDisplayArea, Layout::playheadBarArea (3, 0, steps),
                              Layout::playheadBarArea (3, 1, steps) })
        allowed.add (region (area));

    for (const auto& area : editor->requested)
        EXPECT_TRUE (allowed.containsRectangle (area)) << area.toString();
    EXPECT_TRUE (requested.containsRectangle (region (Layout::levelDisplayArea).getRectangle (0))) << "the meter";
    EXPECT_TRUE (requested.containsRectangle (region (Layout::playheadBarArea (3, 1, steps)).getRectangle (0))) << "the new playhead";
    int pixels = 0;
    for (const auto& r : requested)
        pixels += r.getWidth() * r.getHeight();
    EXPECT_LT (pixels, editor->getWidth() * editor->getHeight() / 50);
}

TEST_F (EditorRepaint, ANewSizeRepaintsEverything)
{
    open (1120);
    editor->setSize (1280, 760);
    ASSERT_FALSE (editor->requested.empty());
    EXPECT_EQ (editor->requested.back(), editor->getLocalBounds());
}

// A tick that finds only the sparkle's clock and the level trace moved shows what a full read
// would: reading everything afresh afterwards finds nothing more to repaint. A change from
// elsewhere (a host automating the voicing) still reaches the window on the next tick.
TEST_F (EditorRepaint, ATickShowsWhatAFullReadWouldWhetherOrNotMoreThanTheClockMoved)
{
    open (1120);
    processor.statusBoard().setEngineReady (true);
    for (int i = 0; i < 40; ++i)
    {
        processor.statusBoard().setOutputLevel (i < 20 ? 0.02f * (float) i : 0.0f);
        editor->timerCallback();
        paintRequested();
        editor->showCurrentState();
        ASSERT_TRUE (editor->requested.empty()) << "tick " << i << ": " << editor->requested.front().toString();
    }
    juce::Image whole (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    paintWhole (whole);
    EXPECT_EQ (PixelDiff::countDifferentPixels (screen, whole), 0);

    set ("voicing", 2.0f);
    editor->timerCallback();
    const auto button = repaintRegion ({ Layout::pillArea (Layout::voicingButton (2)) }, editor->getScale(), editor->getWidth(),
                                       editor->getHeight());
    juce::RectangleList<int> requested;
    for (const auto& area : editor->requested)
        requested.add (area);
    EXPECT_TRUE (requested.containsRectangle (button.getBounds()));
    EXPECT_EQ (editor->getShownState().asInt (Param::voicing), 2);
}

// Ticks in which nothing but the sparkle moves slow the timer down, after restAfterTicks of
// them and not before; whatever changes next (the host, the output, the band, the pointer)
// brings the active pace back with the first tick or event that meets it. Resting, the
// sparkle's clock keeps its speed: each tick advances it by the longer interval.
TEST_F (EditorRepaint, TheTimerRestsWhileNothingButTheSparkleMovesAndWakesOnAChange)
{
    open (1120);
    processor.statusBoard().setEngineReady (true);
    const auto tick = [this] { editor->timerCallback(); };
    // A silent output takes a trace's length of ticks to scroll off the display.
    const auto fallQuiet = [&]
    {
        processor.statusBoard().setOutputLevel (0.0f);
        processor.statusBoard().setActiveStrip (-1);
        for (int i = 0; i < levelBarCount; ++i)
            tick();
        // The pointer comes to rest over the panel's bare header.
        editor->mouseMove (eventAt ({ 640.0f, 96.0f }));
        EXPECT_FALSE (editor->isResting());
        for (int i = 0; i < TessarelEditor::restAfterTicks - 1; ++i)
            tick();
        EXPECT_FALSE (editor->isResting()) << "resting a tick early";
        tick();
        EXPECT_TRUE (editor->isResting());

        const float before = editor->getShownState().animationTime;
        tick();
        EXPECT_NEAR (editor->getShownState().animationTime - before, (float) TessarelEditor::restingInterval / (float) TessarelEditor::activeInterval / 30.0f, 1.0e-5f);
        EXPECT_TRUE (editor->isResting());
    };

    struct Case { const char* name; std::function<void()> change; };
    const Case cases[] {
        { "the host automates a knob", [&] { set ("humanize", 0.7f); tick(); } },
        { "the output moves", [&] { processor.statusBoard().setOutputLevel (0.5f); tick(); } },
        { "a strip sounds from MIDI", [&] { processor.statusBoard().setActiveStrip (2); tick(); } },
        { "the pointer moves over a knob", [&] { editor->mouseMove (eventAt (Layout::knobCentre (1))); } },
        { "a click on a voicing", [&] { click (Layout::voicingButton (1).getCentre()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fallQuiet();
        c.change();
        EXPECT_FALSE (editor->isResting());
    }
}
