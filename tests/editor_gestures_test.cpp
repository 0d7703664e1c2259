// The window's gestures beyond a click: the key menu where the hand is, knobs that show their
// values and answer the wheel, the tempo line, the hint line per mode, strips played by
// sliding across them, and the computer keyboard.

#include "EditorHarness.h"
#include "editor/Hints.h"
#include "editor/KeyMap.h"
#include "editor/Layout.h"
#include "editor/Controls.h"
#include "editor/Fonts.h"
#include "editor/MenuLook.h"
#include "editor/StripLayout.h"
#include "editor/PanelRows.h"
#include "editor/TapTempo.h"
#include "editor/WindowSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace tessarel;
using test::centreOf;

namespace
{
// Adds pointer helpers that map design coordinates to pixel events through the harness's toPixel
// and eventAtPixel, so tests can aim at Layout rectangles at any window size.
class EditorGestures : public test::EditorHarness
{
protected:
    void moveTo (juce::Point<float> design) { editor->mouseMove (eventAtPixel (toPixel (design), 0, {})); }

    // Non-smooth, non-inertial details make each call a single discrete notch; deltaX lets a test
    // send a sideways wheel.
    void wheelAt (juce::Point<float> design, float deltaY, bool reversed = false, float deltaX = 0.0f)
    {
        juce::MouseWheelDetails wheel;
        wheel.deltaX = deltaX;
        wheel.deltaY = deltaY;
        wheel.isReversed = reversed;
        wheel.isSmooth = false;
        wheel.isInertial = false;
        editor->mouseWheelMove (eventAtPixel (toPixel (design), 0, {}), wheel);
    }

    juce::Colour pixelOf (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }
};

// The non-ASCII signs in these tests are written as UTF-8 byte escapes, so they must be read with
// fromUTF8 rather than as plain chars.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The notes the engine is told to start, and how many of them still sound.
struct CountingListener final : EngineEventListener
{
    // Every note-on in arrival order, repeats included; its size is the number of starts that
    // reached the engine.
    std::vector<int> ons;
    // Notes started and not yet stopped. Because this is a set, a note started twice leaves it
    // after a single note-off.
    std::set<int> down;
    // Called once per processed block with that block's engine events; the sample-count argument
    // is not used.
    void engineEventsForBlock (const juce::MidiBuffer& events, int) override
    {
        for (const auto m : events)
        {
            const auto message = m.getMessage();
            if (message.isNoteOn())
            {
                ons.push_back (message.getNoteNumber());
                down.insert (message.getNoteNumber());
            }
            else if (message.isNoteOff())
                down.erase (message.getNoteNumber());
        }
    }
    int sounding() const { return (int) down.size(); }
};
} // namespace

//==============================================================================
TEST_F (EditorGestures, TheKeyMenuOpensUnderTheKeySelectorAtLeastAsWideAsIt)
{
    // Three widths at the panel's 1280 by 760 proportions check that the menu's target scales with
    // the window.
    for (const int width : { 800, 1120, 1920 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, width * 760 / 1280);
        click (centreOf (Layout::keySelector));
        const auto& options = editor->lastOptions;

        // The selector's pixels at this width, worked out here from its design rectangle.
        const float s = (float) width / 1280.0f;
        const juce::Rectangle<float> selector (900.0f * s, 34.0f * s, 98.0f * s, 34.0f * s);
        // The options hold a screen area; passing nullptr converts it into the editor's own
        // coordinates.
        const auto target = editor->getLocalArea (nullptr, options.getTargetScreenArea()).toFloat();
        // One pixel of tolerance allows for rounding to whole pixels.
        EXPECT_NEAR (target.getX(), selector.getX(), 1.0f);
        EXPECT_NEAR (target.getY(), selector.getY(), 1.0f);
        EXPECT_NEAR (target.getRight(), selector.getRight(), 1.0f);
        EXPECT_NEAR (target.getBottom(), selector.getBottom(), 1.0f);
        EXPECT_GE ((float) options.getMinimumWidth(), selector.getWidth() - 1.0f);
        EXPECT_EQ (options.getTargetComponent(), editor.get());
        EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);
    }
}

TEST_F (EditorGestures, MenusAreDrawnInTheWindowsLookNotTheDefaultGrey)
{
    // The menu look is the editor's own look-and-feel, so menus attached to the editor pick it up.
    EXPECT_EQ (&editor->getLookAndFeel(), &editor->getMenuLook());

    auto& look = editor->getMenuLook();
    // The stock V4 look, used as the baseline the window's menus must differ from.
    juce::LookAndFeel_V4 plain;
    const auto render = [] (juce::LookAndFeel& lf, bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, 120, 60, true);
        juce::Graphics g (image);
        lf.drawPopupMenuBackground (g, 120, 60);
        // Draws one active entry labelled E, not a separator, not ticked and without a submenu,
        // over rows 20 to 43; only the highlight changes between calls.
        lf.drawPopupMenuItem (g, { 0, 20, 120, 24 }, false, true, highlighted, false, false, "E", {}, nullptr, nullptr);
        return image;
    };

    const auto ours = render (look, false);
    const auto theirs = render (plain, false);
    // Row 5 lies above the entry, so this pixel shows only the background.
    EXPECT_EQ (ours.getPixelAt (60, 5), MenuLook::sheet) << "the sheet is the panel's dark lacquer";
    EXPECT_NE (ours.getPixelAt (60, 5), theirs.getPixelAt (60, 5));
    // The rim is gold: red above blue.
    const auto rim = ours.getPixelAt (0, 30);
    EXPECT_GT (rim.getRed(), rim.getBlue() + 40);

    const auto lit = render (look, true);
    // (100, 24) falls inside the entry's rectangle, on the highlight band.
    EXPECT_EQ (lit.getPixelAt (100, 24), MenuLook::highlight) << "the highlighted entry sits on the gold band";
}

TEST_F (EditorGestures, TheMenuFontHasTheFlatAndSharpSigns)
{
    // Drawn in the menu's font, the sign leaves ink of about a letter's size, not a speck.
    auto font = editor->getMenuLook().getPopupMenuFont();
    for (const auto* sign : { "\xe2\x99\xad", "\xe2\x99\xaf" })
    {
        juce::Image image (juce::Image::ARGB, 80, 80, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font.withHeight (40.0f));
            g.drawText (utf8 (sign), image.getBounds(), juce::Justification::centred);
        }
        // top starts past the last row and bottom before the first, so an image with no ink gives
        // a negative height and the check fails.
        int top = 80, bottom = -1;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                {
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        // Fourteen pixels at a 40-pixel font separates a real glyph from a missing-glyph speck.
        EXPECT_GE (bottom - top, 14) << "the sign is " << (bottom - top) << " px tall at a 40 px font";
    }
}

//==============================================================================
TEST_F (EditorGestures, KnobValuesAreWrittenWithTheirUnitsAsHostsWriteThem)
{
    struct Case { Param param; float value; const char* text; };
    const Case cases[] {
        { Param::volume, 1.0f, "0.0 dB" },
        { Param::volume, 0.5f, "-6.0 dB" },      // 20 log10 0.5 = -6.02
        { Param::volume, 0.8f, "-1.9 dB" },      // 20 log10 0.8 = -1.94
        { Param::volume, 0.0f, "-\xe2\x88\x9e dB" },
        { Param::reverb, 0.22f, "22 %" },
        { Param::humanize, 0.26f, "26 %" },
        { Param::tone, 0.0f, "Dark 900 Hz" },
        { Param::tone, 0.5f, "Warm 4.2 kHz" },   // 900 · 22^0.5 = 4221 Hz
        { Param::tone, 1.0f, "Bright 19.8 kHz" },
        { Param::tempo, 120.0f, "120.0 BPM" },
        { Param::tempo, 72.5f, "72.5 BPM" },
    };
    for (const auto& c : cases)
    {
        const auto& info = parameterInfo (c.param);
        SCOPED_TRACE (juce::String (info.id) + " " + juce::String (c.value));
        // This is the editor's own text for the value.
        EXPECT_EQ (info.valueText (c.value), utf8 (c.text));

        auto* parameter = processor.apvts.getParameter (info.id);
        // getText takes a normalised value, hence convertTo0to1; 64 is the longest text allowed.
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 64), utf8 (c.text)) << "the host's text";
        // And a host's text reads back to the value it shows.
        const float back = parameter->convertFrom0to1 (parameter->getValueForText (utf8 (c.text)));
        EXPECT_EQ (info.valueText (back), utf8 (c.text));
    }
}

TEST_F (EditorGestures, AKnobShowsItsValueUnderThePointerAndWhileTurning)
{
    const auto reverb = Layout::knob (1).getCentre();
    set ("reverb", 0.4f);
    moveTo (reverb);
    // The index of the knob whose value is shown, with -1 for none; knob 1 is reverb.
    EXPECT_EQ (editor->getShownState().valueShownOnKnob, 1);
    EXPECT_EQ (editor->getHoveredKnob(), 1);

    moveTo ({ 700.0f, 300.0f });
    EXPECT_EQ (editor->getShownState().valueShownOnKnob, -1);

    // While turning, the value shows even with the pointer far off the knob.
    pressAt (Layout::knob (2).getCentre());
    // The drag starts on knob 2 and ends far from it, yet the value stays shown until the release.
    dragTo ({ 300.0f, 100.0f });
    EXPECT_EQ (editor->getShownState().valueShownOnKnob, 2);
    releaseAt ({ 300.0f, 100.0f });
    EXPECT_EQ (editor->getShownState().valueShownOnKnob, -1);

    moveTo (reverb);
    // Leaving the window hides the value even though the last move was over the knob.
    editor->mouseExit (eventAtPixel ({ -5.0f, -5.0f }, 0, {}));
    EXPECT_EQ (editor->getShownState().valueShownOnKnob, -1);
}

TEST_F (EditorGestures, TheWheelTurnsTheKnobUnderThePointerOneGestureANotch)
{
    test::GestureCounter counter;
    auto* reverb = processor.apvts.getParameter ("reverb");
    reverb->addListener (&counter);

    const auto knob = Layout::knob (1).getCentre();
    set ("reverb", 0.2f);
    for (int notch = 0; notch < 8; ++notch)
        wheelAt (knob, 0.2f);
    // Each notch moves the value by a quarter of deltaY: 0.2 × 0.25 = 0.05, so eight notches take
    // 0.2 to 0.6.
    EXPECT_NEAR (raw ("reverb"), 0.2f + 8 * 0.2f * 0.25f, 1.0e-4f);
    EXPECT_EQ (counter.begins, 8);
    EXPECT_EQ (counter.ends, 8);
    // Each notch is its own gesture; the one change outside a gesture is the set() above.
    EXPECT_EQ (counter.changesOutsideGesture, 1); // only the set() above

    // A reversed notch subtracts: 0.6 − 0.05 = 0.55.
    wheelAt (knob, 0.2f, true); // a reversed wheel turns back
    EXPECT_NEAR (raw ("reverb"), 0.55f, 1.0e-4f);
    // A sideways delta of −0.4 counts like deltaY: −0.4 × 0.25 = −0.1, giving 0.45.
    wheelAt (knob, 0.0f, false, -0.4f); // a sideways wheel to the left turns down
    EXPECT_NEAR (raw ("reverb"), 0.45f, 1.0e-4f);
    // Thirty notches would add 1.5, so the value stops at the top of its range, 1.
    for (int notch = 0; notch < 30; ++notch)
        wheelAt (knob, 0.2f);
    EXPECT_FLOAT_EQ (raw ("reverb"), 1.0f);

    // Off the knobs the wheel changes nothing.
    const auto before = processor.apvts.copyState().toXmlString();
    wheelAt ({ 700.0f, 300.0f }, 0.2f);
    wheelAt ({ 100.0f, 30.0f }, 0.2f);
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);
    reverb->removeListener (&counter);
}

//==============================================================================
TEST_F (EditorGestures, TheHintLineSaysWhatTheKeyboardDoesInEachMode)
{
    set ("notes", 0.0f);
    editor->showCurrentState();
    // The state is shown once before and once after clearing focused, so the hint read next is
    // that of an unfocused window.
    editor->focused = false;
    editor->showCurrentState();
    const auto chords = hintText (editor->getShownState());
    // The escape is split from "C4" because a hex escape keeps taking hex digits, and C would be
    // read as part of it.
    EXPECT_TRUE (chords.contains (utf8 ("C3\xe2\x80\x93" "C4"))) << chords;
    EXPECT_TRUE (chords.contains ("strips"));

    set ("notes", 1.0f);
    editor->showCurrentState();
    const auto notes = hintText (editor->getShownState());
    EXPECT_NE (notes, chords);
    EXPECT_TRUE (notes.contains ("every key plays the piano")) << notes;
    EXPECT_FALSE (notes.contains ("C3"));

    // The hint the window shows equals modeHint's text for each mode.
    EXPECT_EQ (modeHint (HintMode::chords), chords);
    EXPECT_EQ (modeHint (HintMode::notes), notes);
}

TEST_F (EditorGestures, TheCaptureHintSaysWhatTheButtonKeepsWithoutADeadline)
{
    // Hovering over the capture button puts its help text on the hint line.
    moveTo (centreOf (Layout::captureButton));
    const auto hint = hintText (editor->getShownState());
    EXPECT_EQ (hint, TessarelEditor::captureHelpText());
    for (const auto& text : { TessarelEditor::captureHelpText(), TessarelEditor::captureNothingYetText() })
    {
        EXPECT_TRUE (text.contains ("phrase")) << text;
        EXPECT_FALSE (text.containsIgnoreCase ("until")) << text;
        EXPECT_FALSE (text.containsIgnoreCase ("kept until")) << text;
    }

    // A click with nothing captured replaces the help with the nothing-yet text.
    click (centreOf (Layout::captureButton));
    EXPECT_EQ (editor->getShownState().hint, TessarelEditor::captureNothingYetText());
}

//==============================================================================
TEST_F (EditorGestures, DraggingTheTempoLineSetsTheTempoInOneGesture)
{
    test::GestureCounter counter;
    auto* tempo = processor.apvts.getParameter ("tempo");
    tempo->addListener (&counter);

    const auto line = centreOf (Layout::tempoLine);
    struct Case { float dx, dy; bool shift; float expected; };
    // The tempo moves half a BPM per design unit, with up counted as positive. So dy −20 gives
    // 130, dx 40 gives 140, and dy 60 gives 90. With Shift it moves a hundredth per unit, rounded
    // to a tenth: 50 × 0.01 gives 120.5. Moves of ±900 units stop at 240 and 40.
    const Case cases[] {
        { 0.0f, -20.0f, false, 130.0f },  // half a beat per minute a unit, up or right
        { 40.0f, 0.0f, false, 140.0f },
        { 0.0f, 60.0f, false, 90.0f },
        { 0.0f, -50.0f, true, 120.5f },   // with Shift a hundredth, to a tenth
        { 0.0f, -900.0f, false, 240.0f },
        { 0.0f, 900.0f, false, 40.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        set ("tempo", 120.0f);
        // The counter is cleared for each case, so it sees only that case's drag.
        counter = {};
        pressAt (line);
        // Two drag steps make the gesture span several changes, which must still count as one
        // begin and one end.
        dragTo ({ line.x + c.dx * 0.5f, line.y + c.dy * 0.5f }, c.shift);
        dragTo ({ line.x + c.dx, line.y + c.dy }, c.shift);
        releaseAt ({ line.x + c.dx, line.y + c.dy });
        EXPECT_NEAR (raw ("tempo"), c.expected, 1.0e-3f);
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
        EXPECT_EQ (counter.changesOutsideGesture, 0);
    }
    tempo->removeListener (&counter);

    // The line shows the setting at once, also before a block has run.
    EXPECT_FLOAT_EQ ((float) editor->getShownState().get (Param::tempo), 40.0f);
}

TEST_F (EditorGestures, TheWheelOnTheTempoLineMovesTheTempo)
{
    set ("tempo", 100.0f);
    const auto line = centreOf (Layout::tempoLine);
    // One notch of 0.2 moves the tempo by 2 BPM: 100 goes to 102, and two notches down give 98.
    wheelAt (line, 0.2f);
    EXPECT_NEAR (raw ("tempo"), 102.0f, 1.0e-3f);
    wheelAt (line, -0.2f);
    wheelAt (line, -0.2f);
    EXPECT_NEAR (raw ("tempo"), 98.0f, 1.0e-3f);
}

TEST_F (EditorGestures, ClicksOnTheTempoLineTapTheTempo)
{
    const auto line = centreOf (Layout::tempoLine);
    struct Case { std::vector<double> taps; float expected; };
    // The tempo is 60000 divided by the mean gap in milliseconds: gaps of 500 give 120 and gaps of
    // 250 give 240. In the last row the 4500 ms pause restarts the count, and the gaps of 750 that
    // follow give 80.
    const Case cases[] {
        { { 0, 500, 1000, 1500 }, 120.0f },
        { { 0, 400, 800 }, 150.0f },
        { { 0, 1000 }, 60.0f },
        { { 0, 250, 500 }, 240.0f },             // as fast as the setting goes
        { { 0, 500, 5000, 5750, 6500 }, 80.0f }, // a pause of over two seconds starts over
    };
    // Taps are timed well ahead of the real clock so that no earlier real event falls within the
    // two-second window.
    const auto start = juce::Time::getCurrentTime().toMilliseconds() + 100000;
    int64_t base = start;
    for (const auto& c : cases)
    {
        set ("tempo", 100.0f);
        for (const double t : c.taps)
        {
            eventTime = juce::Time (base + (int64_t) t);
            click (line);
        }
        EXPECT_NEAR (raw ("tempo"), c.expected, 0.05f);
        // Each case starts 100 seconds after the previous one, far beyond the longest case of 6500
        // ms, so no taps carry over.
        base += 100000; // the next case starts a count of its own
    }
    // Later clicks go back to the real time.
    eventTime.reset();

    // One tap alone sets nothing.
    set ("tempo", 100.0f);
    click (line);
    EXPECT_FLOAT_EQ (raw ("tempo"), 100.0f);
}

TEST (TapTempo, TheTempoOfTheLastTapsFromTheirMeanGap)
{
    TapTempo taps;
    // The first tap has no gap yet, so it returns no tempo; the last two arguments bound the
    // result.
    EXPECT_FALSE (taps.tap (0.0, 40.0, 240.0));
    // A 600 ms gap gives 60000 / 600 = 100 BPM, and a second gap of 600 keeps the mean at 100.
    EXPECT_NEAR (*taps.tap (600.0, 40.0, 240.0), 100.0, 1e-9);
    EXPECT_NEAR (*taps.tap (1200.0, 40.0, 240.0), 100.0, 1e-9);
    // Five taps kept: after many at 500 ms the old 600 ms gaps are gone.
    for (double t = 1700.0; t <= 4200.0; t += 500.0)
        taps.tap (t, 40.0, 240.0);
    // The five taps kept are 2700 to 4700, whose four gaps are all 500 ms, giving 120 BPM.
    EXPECT_NEAR (*taps.tap (4700.0, 40.0, 240.0), 120.0, 1e-9);
    EXPECT_TRUE (taps.tap (6600.0, 40.0, 240.0).has_value()) << "1.9 s is still a gap";
    EXPECT_FALSE (taps.tap (9000.0, 40.0, 240.0)) << "2.4 s starts over";
}

//==============================================================================
TEST_F (EditorGestures, DraggingAcrossTheStripsPlaysEachStripEntered)
{
    // The panel's left edge is 56 and the strip pitch is 147.125, so each point is 60 units into
    // strip i, at a height inside the strips.
    const auto stripAt = [] (int i) { return juce::Point<float> (56.0f + (float) i * 147.125f + 60.0f, 250.0f); };
    pressAt (stripAt (0));
    runBlock();
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), 0);

    for (const int next : { 1, 2, 3, 4 })
    {
        dragTo (stripAt (next));
        // Two blocks run before each check, giving the move from one strip to the next time to
        // reach the performer.
        runBlock();
        runBlock();
        EXPECT_EQ (editor->getPressedStrip(), next);
        EXPECT_EQ (processor.getPerformer().getHeldStrip(), next);
    }
    // Back and forth within one strip does not play it again.
    dragTo (stripAt (4) + juce::Point<float> (20.0f, 40.0f));
    // A variant of 0 shows that moving inside strip 4 did not start it again.
    EXPECT_EQ (editor->getShownState().heldVariants[4], 0);

    releaseAt (stripAt (4));
    runBlock();
    runBlock();
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), -1);
    EXPECT_EQ (processor.getStatus().activeStrip, -1);
}

TEST_F (EditorGestures, DraggingDownANotesColumnPlaysEachCell)
{
    useUnitScale();
    set ("notes", 1.0f);
    CountingListener listener;
    processor.setEngineEventListener (&listener);

    // Each cell is one chord tone: six cells, six notes, each let go when the next sounds.
    const float x = 56.0f + 2 * 147.125f + 60.0f;
    // Notes-view cell variants start at 2, so a press at y 200 on the first cell reads 2, and row
    // r reads 2 + r. Rows are 44.333332 apart starting at 196, and 5 is added to land inside each
    // one.
    pressAt ({ x, 200.0f });
    EXPECT_EQ (editor->getPressedVariant(), 2);
    runBlock();
    for (int row = 1; row < 6; ++row)
    {
        dragTo ({ x, 196.0f + 44.333332f * (float) row + 5.0f });
        EXPECT_EQ (editor->getPressedVariant(), 2 + row);
        EXPECT_EQ (editor->getShownState().heldVariants[2], 2 + row);
        runBlock();
        runBlock();
        // One new note-on per row, while only the latest cell still sounds.
        EXPECT_EQ ((int) listener.ons.size(), row + 1);
        EXPECT_EQ (listener.sounding(), 1) << "the cell left behind stops";
    }
    releaseAt ({ x, 440.0f });
    runBlock();
    runBlock();
    processor.setEngineEventListener (nullptr);
    EXPECT_EQ (listener.sounding(), 0);
    // The six notes of the column, each once.
    std::set<int> notes (listener.ons.begin(), listener.ons.end());
    EXPECT_EQ (notes.size(), 6u);
}

//==============================================================================
TEST (KeyMap, TheRowsOfTheComputerKeyboard)
{
    using KeyMap::Action;
    struct Case { juce::juce_wchar c; Action action; int value; };
    const Case cases[] {
        { 'q', Action::strip, 0 }, { 'I', Action::strip, 7 }, { 'r', Action::strip, 3 },
        { '1', Action::colour, 0 }, { '0', Action::colour, 9 },
        { 'z', Action::piano, 0 }, { 's', Action::piano, 1 }, { 'c', Action::piano, 4 }, { 'v', Action::piano, 5 },
        { 'm', Action::piano, 11 }, { ',', Action::piano, 12 }, { '/', Action::piano, 16 },
        { '-', Action::octaveDown, 0 }, { '=', Action::octaveUp, 0 },
        { 'p', Action::none, 0 }, { ' ', Action::none, 0 },
    };
    for (const auto& c : cases)
    {
        const auto binding = KeyMap::bindingFor (c.c);
        EXPECT_EQ (binding.action, c.action) << (char) c.c;
        if (c.action != Action::none)
        {
            EXPECT_EQ (binding.value, c.value) << (char) c.c;
        }
    }
    // The note is 12 × (octave + 1) + index: octave 4, index 0 gives 60, and octave 3, index 7
    // gives 55.
    EXPECT_EQ (KeyMap::pianoNote (4, 0), 60);
    EXPECT_EQ (KeyMap::pianoNote (3, 7), 55);
}

TEST_F (EditorGestures, ComputerKeysHoldStripsPickColoursAndPlayThePiano)
{
    // Makes the window take the computer keys, which a plug-in's window does not do on its own.
    editor->listenToKeyboard (true);
    editor->showCurrentState();
    EXPECT_TRUE (hintText (editor->getShownState()).contains ("strips")) << hintText (editor->getShownState());
    EXPECT_TRUE (hintText (editor->getShownState()).startsWith ("Keys")) << "the legend while the window listens";

    // Two strip keys at once: both held, the later one sounding.
    keyDown ('w');
    keyDown ('t');
    runBlock();
    EXPECT_EQ (editor->getShownState().heldVariants[1], 0);
    EXPECT_EQ (editor->getShownState().heldVariants[4], 0);
    // Keys w and t hold strips 1 and 4, and the later one is the one the performer holds.
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), 4);
    // Held down, the key repeats; it plays nothing new.
    editor->keyPressed (juce::KeyPress ('t', 0, 't'));
    keyUp ('t');
    keyUp ('w');
    runBlock();
    runBlock();
    EXPECT_EQ (editor->getShownState().heldVariants[1], -1);
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), -1);

    // The number keys latch the colours.
    keyDown ('3');
    keyUp ('3');
    // Key 3 latches colour index 2.
    EXPECT_FLOAT_EQ (raw ("colour"), 2.0f);

    // A piano key plays its note in the chosen octave; the octave keys move the row.
    std::vector<int> heard;
    struct Listener final : EngineEventListener
    {
        std::vector<int>* heard;
        void engineEventsForBlock (const juce::MidiBuffer& events, int) override
        {
            for (const auto m : events)
                if (m.getMessage().isNoteOn())
                    heard->push_back (m.getMessage().getNoteNumber());
        }
    } listener;
    listener.heard = &heard;
    processor.setEngineEventListener (&listener);
    keyDown ('v');
    runBlock();
    keyUp ('v');
    keyDown ('-');
    keyUp ('-');
    EXPECT_EQ (editor->getKeyboardOctave(), 3);
    keyDown ('z');
    runBlock();
    keyUp ('z');
    runBlock();
    processor.setEngineEventListener (nullptr);
    // v is piano index 5 in the default octave 4, giving 65; after '-' lowers the octave to 3, z
    // gives 48.
    EXPECT_EQ (heard, (std::vector<int> { 65, 48 }));
    // The hint names the keyboard's current octave.
    EXPECT_TRUE (hintText (editor->getShownState()).contains ("C3"));
}

TEST_F (EditorGestures, APlugInLeavesTheKeysToTheHostUntilAsked)
{
    // The harness's processor is no standalone: its window starts deaf to the keys.
    ASSERT_FALSE (editor->isListeningToKeyboard());
    // Returning false leaves the key to the host.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('w', 0, 'w')));
    runBlock();
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), -1);

    // A click on the hint line asks for them; Escape gives them back.
    click (centreOf (Layout::hint));
    EXPECT_TRUE (editor->isListeningToKeyboard());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('w', 0, 'w')));
    // A key with the command modifier stays unhandled even while the window listens.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 'w'))) << "shortcuts stay the host's";
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor->isListeningToKeyboard());
    runBlock();
    runBlock();
    // Stopping listening releases any strip the keys held.
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), -1) << "giving the keys back lets go of what they held";
}

TEST_F (EditorGestures, ClosingTheWindowLetsGoOfEveryHeldKey)
{
    editor->listenToKeyboard (true);
    keyDown ('e');
    keyDown ('x');
    runBlock();
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), 2);
    // Destroying the editor must release the strip and the note held by e and x.
    editor.reset();
    runBlock();
    runBlock();
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), -1);
}

//==============================================================================
TEST_F (EditorGestures, ThePlateIsADisplayThatAnswersNoPointer)
{
    const auto plate = centreOf (Layout::plate);
    // No control answers at the plate's centre.
    EXPECT_EQ (controlAt (plate), nullptr);

    const auto before = editor->getShownState();
    moveTo (plate);
    pressAt (plate);
    EXPECT_EQ (editor->getShownState().pointerHint, before.pointerHint);
    EXPECT_EQ (editor->getShownState().valueShownOnKnob, -1);
    // The cursor stays the default one over the plate.
    EXPECT_EQ (editor->getMouseCursor(), juce::MouseCursor());
    releaseAt (plate);
    EXPECT_EQ (editor->menusShown, 0);
}

//==============================================================================
TEST (WindowSize, TheWindowOpensAtItsRememberedSizeAsFarAsTheScreenHoldsIt)
{
    const juce::Rectangle<int> big (0, 0, 1920, 1200), laptop (0, 0, 1366, 768), tiny (0, 0, 700, 500);
    // The largest width on a screen: its width less a frame, or its height less a title bar
    // at the panel's proportions, whichever is less; never past 1920.
    const int onLaptop = std::min (1366 - 16, (int) ((768 - 64) * 1280.0 / 760.0));
    struct Case { int wanted; juce::Rectangle<int> screen; int expected; };
    // Width 0 means nothing is remembered, and the result is 1120. 5000 is capped at 1920 − 16 =
    // 1904. 500 is raised to 960. On the 700 by 500 screen the frame limit, 700 − 16 = 684, comes
    // below the height limit of 734. An empty screen gives 1120.
    const Case cases[] {
        { 0, big, 1120 },
        { 1500, big, 1500 },
        { 1008, big, 1008 },
        { 5000, big, 1904 },
        { 500, big, 960 },
        { 1500, laptop, onLaptop },
        { 0, tiny, 684 },
        { 0, {}, 1120 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WindowSize::openingWidth (c.wanted, c.screen), c.expected) << c.wanted << " on " << c.screen.toString();

    EXPECT_EQ (WindowSize::heightFor (1280), 760);
    // The height keeps the 1280 by 760 proportions and is rounded down: 1008 × 760 / 1280 = 598.5,
    // giving 598.
    EXPECT_EQ (WindowSize::heightFor (1008), 598);
}

TEST_F (EditorGestures, TheStateRemembersTheWindowsSize)
{
    editor->setSize (1008, 598);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // The editor is destroyed so the size can only come back from the saved state.
    editor.reset();

    TessarelProcessor reopened { TessarelProcessor::Options::withoutSamples() };
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    test::MenuCapturingEditor window (reopened);
    EXPECT_EQ (window.getWidth(), 1008);
    EXPECT_EQ (window.getHeight(), 598);

    // A state from before the window remembered anything opens at the usual size.
    TessarelProcessor fresh { TessarelProcessor::Options::withoutSamples() };
    test::MenuCapturingEditor plain (fresh);
    EXPECT_EQ (plain.getWidth(), 1120);
}

//==============================================================================
TEST (ChordNames, EveryNameFitsItsStripWithAMarginOnBothSides)
{
    // Every key, both modes, every colour: the longest names ("A♭madd9", "B♭m7♭5") included.
    for (int tonic = 0; tonic < 12; ++tonic)
        for (const bool minor : { false, true })
            for (int c = 0; c < numChordColours; ++c)
            {
                const auto labels = stripLabels ({ tonic, minor }, chordColourFromIndex (c));
                for (int strip = 0; strip < numStrips; ++strip)
                {
                    const auto& name = labels[(size_t) strip].chordName;
                    const float width = Layout::stripParts (strip, false).name.getWidth();
                    // The font is picked per name to fit the width, and the drawn text must leave
                    // chordNameMargin free on each side.
                    const float drawn = stringWidth (Controls::chordNameFont (name, width), name);
                    EXPECT_LE (drawn, width - 2.0f * Controls::chordNameMargin) << name;
                    EXPECT_GE (Controls::chordNameMargin, 8.0f);
                }
            }
}
