#include "editor/Controls.h"
#include "editor/PanelPainter.h"
#include "editor/TessarelEditor.h"
#include "host/SetParameter.h"
#include "processor/TessarelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

using namespace tessarel;

namespace
{
// Keeps the key menu off the screen: the test sees what would have been shown and answers it.
class MenuCapturingEditor final : public TessarelEditor
{
public:
    using TessarelEditor::TessarelEditor;

    int menusShown = 0;
    juce::PopupMenu lastMenu;
    std::function<void (int)> pendingResult;
    std::vector<juce::StringArray> drags;  // what would have been dragged out of the window
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("takes", "");

protected:
    void startExternalDrag (const juce::StringArray& files) override { drags.push_back (files); }
    juce::File takeFolder() const override { return folder; }

    void showKeyMenu (juce::PopupMenu menu, std::function<void (int)> onResult) override
    {
        ++menusShown;
        lastMenu = menu;
        pendingResult = std::move (onResult);
    }
};

// Counts what the host would see of one parameter.
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, open = 0, maxOpen = 0, changes = 0, changesOutsideGesture = 0;

    void parameterValueChanged (int, float) override
    {
        ++changes;
        if (open == 0)
            ++changesOutsideGesture;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            maxOpen = juce::jmax (maxOpen, ++open);
        }
        else
        {
            ++ends;
            --open;
        }
    }
};

class EditorInteraction : public ::testing::Test
{
protected:
    EditorInteraction()
    {
        processor.prepareToPlay (48000.0, 256);
        editor = std::make_unique<MenuCapturingEditor> (processor);
    }

    ~EditorInteraction() override { editor.reset(); }

    // Boundary cases are written in design units; at scale 1 they reach the editor unrounded.
    void useUnitScale() { editor->setSize (1280, 760); }

    float raw (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plainValue) { setParameter (processor, id, plainValue); }

    juce::MouseEvent eventAtPixel (juce::Point<float> pixel, int clicks = 1,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                   std::optional<juce::MouseInputSource> source = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source.value_or (juce::Desktop::getInstance().getMainMouseSource()), pixel, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), now, pixel, now,
                                 clicks, false);
    }

    juce::Point<float> toPixel (juce::Point<float> design) const { return design * editor->getScale(); }

    void pressAt (juce::Point<float> design, int clicks = 1) { editor->mouseDown (eventAtPixel (toPixel (design), clicks)); }

    void dragTo (juce::Point<float> design, bool shift = false)
    {
        const auto mods = shift ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)
                                : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        editor->mouseDrag (eventAtPixel (toPixel (design), 1, mods));
    }

    void releaseAt (juce::Point<float> design) { editor->mouseUp (eventAtPixel (toPixel (design))); }

    void click (juce::Point<float> design)
    {
        pressAt (design);
        releaseAt (design);
    }

    // One pointer's press, drag and release, for tests with two pointers down at once.
    void pressWith (const juce::MouseInputSource& source, juce::Point<float> design, int clicks = 1)
    {
        editor->mouseDown (eventAtPixel (toPixel (design), clicks, juce::ModifierKeys::leftButtonModifier, source));
    }
    void dragWith (const juce::MouseInputSource& source, juce::Point<float> design)
    {
        editor->mouseDrag (eventAtPixel (toPixel (design), 1, juce::ModifierKeys::leftButtonModifier, source));
    }
    void releaseWith (const juce::MouseInputSource& source, juce::Point<float> design)
    {
        editor->mouseUp (eventAtPixel (toPixel (design), 1, juce::ModifierKeys::leftButtonModifier, source));
    }

    void runBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    TessarelProcessor processor { TessarelProcessor::Options::withoutSamples() };
    std::unique_ptr<MenuCapturingEditor> editor;
};

juce::Point<float> centreOf (juce::Rectangle<float> r) { return r.getCentre(); }

// A window's peer with no window behind it: enough for JUCE to route a pointer's event
// through it, with no display needed.
class WindowlessPeer final : public juce::ComponentPeer
{
public:
    explicit WindowlessPeer (juce::Component& c) : ComponentPeer (c, 0) {}
    using ComponentPeer::localToGlobal;
    using ComponentPeer::globalToLocal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>&, bool) override {}
    juce::Rectangle<int> getBounds() const override { return component.getBounds(); }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p; }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p; }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int>, bool) const override { return false; }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
#if JUCE_MAJOR_VERSION >= 8
    bool isShowing() const override { return false; }
#endif
};

// A second pointer besides the mouse. JUCE makes touch sources only on systems with touch
// screens, but a pen is its own source everywhere; a pen event through a peer brings it into
// being the way a tablet's first event would.
juce::MouseInputSource secondPointer()
{
    const auto findPen = [] () -> std::optional<juce::MouseInputSource> {
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isPen())
                return source;
        return {};
    };

    if (auto pen = findPen())
        return *pen;

    {
        juce::Component probe;
        WindowlessPeer peer (probe);
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, { 4.0f, 4.0f }, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }

    const auto pen = findPen();
    EXPECT_TRUE (pen.has_value()) << "no pen source";
    return pen.value_or (juce::Desktop::getInstance().getMainMouseSource());
}
} // namespace

//==============================================================================
TEST_F (EditorInteraction, OpensAtScaleSevenEighthsAndMapsPixelsToDesignUnits)
{
    ASSERT_EQ (editor->getWidth(), 1120);
    ASSERT_EQ (editor->getHeight(), 665);
    EXPECT_FLOAT_EQ (editor->getScale(), 0.875f);

    const auto design = editor->toDesignSpace ({ 49.0f, 98.0f });
    EXPECT_FLOAT_EQ (design.x, 56.0f);
    EXPECT_FLOAT_EQ (design.y, 112.0f);

    // Pixel (49, 98) is the top-left corner of strip 0, so it presses that strip.
    editor->mouseDown (eventAtPixel ({ 49.0f, 98.0f }));
    EXPECT_EQ (editor->getPressedStrip(), 0);
    EXPECT_EQ (editor->getPressedVariant(), 0);
    editor->mouseUp (eventAtPixel ({ 49.0f, 98.0f }));
}

TEST_F (EditorInteraction, StripsAnswerWhereTheyRestWithHalfOpenEdges)
{
    useUnitScale();
    struct Case { float x, y; int strip; };
    const Case cases[] {
        { 56.0f, 112.0f, 0 },
        { 194.124f, 300.0f, 0 },
        { 194.125f, 300.0f, -1 },     // the gap after strip 0
        { 203.125f, 300.0f, 1 },
        { 1085.875f, 467.9f, 7 },
        { 1223.99f, 200.0f, 7 },
        { 1224.0f, 200.0f, -1 },
        { 300.0f, 111.9f, -1 },
        { 300.0f, 468.0f, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        pressAt ({ c.x, c.y });
        EXPECT_EQ (editor->getPressedStrip(), c.strip);
        releaseAt ({ c.x, c.y });
    }

    // A strip lit by MIDI is drawn 5 units lower but still answers at its resting top.
    processor.statusBoard().setActiveStrip (3);
    pressAt ({ 56.0f + 3 * 147.125f + 10.0f, 113.0f });
    EXPECT_EQ (editor->getPressedStrip(), 3);
    releaseAt ({ 0, 0 });
}

TEST_F (EditorInteraction, ChordViewSplitsIntoChordAndBassAt355Point6)
{
    useUnitScale();
    const float x = 56.0f + 2 * 147.125f + 60.0f;
    struct Case { float y; int variant; };
    for (const auto& c : { Case { 112.0f, 0 }, Case { 150.0f, 0 }, Case { 355.6f, 0 }, Case { 355.7f, 1 }, Case { 467.0f, 1 } })
    {
        SCOPED_TRACE (c.y);
        pressAt ({ x, c.y });
        EXPECT_EQ (editor->getPressedVariant(), c.variant);
        releaseAt ({ x, c.y });
    }
}

TEST_F (EditorInteraction, NotesViewRowsAre44Point33HighFrom196AndStopAtTheSixthCell)
{
    useUnitScale();
    set ("notes", 1.0f);
    const float x = 56.0f + 5 * 147.125f + 60.0f;
    struct Case { float y; int variant; };
    const Case cases[] {
        { 113.0f, 2 },  // numeral and name area plays the top cell
        { 196.0f, 2 },
        { 240.3f, 2 },
        { 240.4f, 3 },
        { 196.0f + 44.333332f * 3 + 0.01f, 5 },
        { 417.0f, 6 },
        { 430.0f, 7 },
        { 467.9f, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        pressAt ({ x, c.y });
        EXPECT_EQ (editor->getPressedVariant(), c.variant);
        releaseAt ({ x, c.y });
        EXPECT_EQ (editor->getPressedVariant(), c.variant) << "the variant outlives the release";
    }
}

TEST_F (EditorInteraction, PressAndReleaseReachTheProcessorAsOnePair)
{
    // Bass-only press on strip 4.
    const juce::Point<float> where { 56.0f + 4 * 147.125f + 30.0f, 400.0f };
    pressAt (where);
    runBlock();
    EXPECT_EQ (processor.getStatus().activeStrip, 4);
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), 4);
    EXPECT_EQ (processor.getPerformer().getHeldVariant(), 1);

    // Wandering off the strip neither releases it nor presses another.
    dragTo ({ 56.0f + 6 * 147.125f + 30.0f, 300.0f });
    runBlock();
    EXPECT_EQ (processor.getStatus().activeStrip, 4);
    EXPECT_EQ (editor->getPressedStrip(), 4);

    releaseAt ({ 900.0f, 700.0f });
    EXPECT_EQ (editor->getPressedStrip(), -1);
    runBlock();
    EXPECT_EQ (processor.getStatus().activeStrip, -1);
    EXPECT_EQ (processor.getPerformer().getHeldStrip(), -1);
}

TEST_F (EditorInteraction, ClosingTheWindowWhileHoldingAStripReleasesIt)
{
    pressAt ({ 56.0f + 60.0f, 200.0f });
    runBlock();
    ASSERT_EQ (processor.getStatus().activeStrip, 0);

    editor.reset();
    runBlock();
    EXPECT_EQ (processor.getStatus().activeStrip, -1);
}

TEST_F (EditorInteraction, StyleTabsSelectTheirGenreAndTheGapsDoNothing)
{
    useUnitScale();
    const auto row = Controls::getStyleTabRow();
    ASSERT_EQ (row.size(), getStyleTable().genres.size());

    for (int i = (int) row.size() - 1; i >= 0; --i)
    {
        click (centreOf (row[(size_t) i]));
        EXPECT_EQ ((int) raw ("style"), i);
    }

    set ("style", 4.0f);
    click ({ row[0].getRight() + 2.5f, 510.0f });
    EXPECT_EQ ((int) raw ("style"), 4);
}

TEST_F (EditorInteraction, PatternCardsSelectTheirPatternWithOffLast)
{
    useUnitScale();
    for (int card = 0; card < 6; ++card)
    {
        const float x = 56.0f + 141.33333f * (float) card;
        click ({ x + 1.0f, 540.0f });
        EXPECT_EQ ((int) raw ("pattern"), card);
        set ("pattern", 2.0f);
        click ({ x + 133.0f, 631.9f });
        EXPECT_EQ ((int) raw ("pattern"), card);
    }

    set ("pattern", 1.0f);
    click ({ 56.0f + 133.5f, 580.0f });  // between cards 0 and 1
    EXPECT_EQ ((int) raw ("pattern"), 1);
}

TEST_F (EditorInteraction, VoicingButtonsChooseTheirLayout)
{
    for (int i : { 2, 0, 1 })
    {
        click (centreOf (Controls::voicingBounds[(size_t) i]));
        EXPECT_EQ ((int) raw ("voicing"), i);
    }
}

TEST_F (EditorInteraction, ToggleButtonsFlipTheirParameters)
{
    struct Case { const char* id; juce::Rectangle<float> bounds; };
    for (const auto& c : { Case { "sustain", Controls::sustainBounds }, Case { "minor", Controls::modeBounds } })
    {
        SCOPED_TRACE (c.id);
        const bool before = raw (c.id) > 0.5f;
        click (centreOf (c.bounds));
        EXPECT_EQ (raw (c.id) > 0.5f, ! before);
        click (centreOf (c.bounds));
        EXPECT_EQ (raw (c.id) > 0.5f, before);
    }
}

TEST_F (EditorInteraction, ViewButtonsSetNotesEvenWhenAlreadySet)
{
    GestureCounter counter;
    auto* notes = processor.apvts.getParameter ("notes");
    notes->addListener (&counter);

    click (centreOf (Controls::notesTabBounds));
    EXPECT_GT (raw ("notes"), 0.5f);
    click (centreOf (Controls::notesTabBounds));
    EXPECT_GT (raw ("notes"), 0.5f);
    click (centreOf (Controls::chordsTabBounds));
    EXPECT_LT (raw ("notes"), 0.5f);

    // Every click is its own gesture, even one that changes nothing.
    EXPECT_EQ (counter.begins, 3);
    EXPECT_EQ (counter.ends, 3);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    notes->removeListener (&counter);
}

TEST_F (EditorInteraction, SetParameterFromEditorSnapsToLegalValues)
{
    struct Case { const char* id; float written; float expected; };
    const Case cases[] { { "key", 3.4f, 3.0f }, { "key", 14.0f, 11.0f }, { "style", -2.0f, 0.0f },
                         { "pattern", 9.0f, 5.0f }, { "voicing", 1.6f, 2.0f }, { "volume", 0.3f, 0.3f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.written));
        editor->setParameterFromEditor (c.id, c.written);
        EXPECT_NEAR (raw (c.id), c.expected, 1.0e-5f);
    }

    editor->setParameterFromEditor ("no-such-parameter", 1.0f);  // quietly nothing
}

//==============================================================================
TEST_F (EditorInteraction, KnobDragCovers160UnitsOr600WithShiftAndClamps)
{
    const auto volumeKnob = Controls::knobBounds (0).getCentre();

    struct Case { float start; float dy; bool shift; float expected; };
    const Case cases[] {
        { 0.0f, -160.0f, false, 1.0f },
        { 0.0f, -80.0f, false, 0.5f },
        { 0.0f, -300.0f, true, 0.5f },
        { 0.0f, -600.0f, true, 1.0f },
        { 0.5f, 40.0f, false, 0.25f },
        { 0.5f, -500.0f, false, 1.0f },
        { 0.5f, 500.0f, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " by " + juce::String (c.dy) + (c.shift ? " shift" : ""));
        set ("volume", c.start);
        pressAt (volumeKnob);
        EXPECT_EQ (editor->getDraggedKnob(), 0);
        dragTo ({ volumeKnob.x + 37.0f, volumeKnob.y + c.dy }, c.shift);  // sideways travel is ignored
        EXPECT_NEAR (raw ("volume"), c.expected, 1.0e-4f);
        releaseAt ({ 0, 0 });
        EXPECT_EQ (editor->getDraggedKnob(), -1);
    }
}

TEST_F (EditorInteraction, EachKnobDrivesItsOwnParameter)
{
    useUnitScale();
    const char* ids[] { "volume", "reverb", "tone", "humanize" };
    for (int knob = 0; knob < 4; ++knob)
    {
        for (auto* id : ids)
            set (id, 0.5f);

        const auto bounds = Controls::knobBounds (knob);
        pressAt (bounds.getTopLeft());
        dragTo (bounds.getTopLeft() - juce::Point<float> (0.0f, 16.0f));
        releaseAt ({ 0, 0 });

        for (int other = 0; other < 4; ++other)
            EXPECT_NEAR (raw (ids[other]), other == knob ? 0.6f : 0.5f, 1.0e-4f) << ids[other];
    }

    // Just outside the square of knob 3 is nothing at all.
    pressAt ({ Controls::knobBounds (3).getRight(), 520.0f });
    EXPECT_EQ (editor->getDraggedKnob(), -1);
}

TEST_F (EditorInteraction, ADragIsExactlyOneGestureFromPressToRelease)
{
    GestureCounter counter;
    auto* tone = processor.apvts.getParameter ("tone");
    tone->addListener (&counter);

    const auto knob = Controls::knobBounds (2).getCentre();
    pressAt (knob);
    for (int step = 1; step <= 10; ++step)
        dragTo ({ knob.x, knob.y - 4.0f * (float) step });
    EXPECT_EQ (counter.open, 1);
    releaseAt (knob);

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.maxOpen, 1);
    EXPECT_GE (counter.changes, 10);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    tone->removeListener (&counter);
}

TEST_F (EditorInteraction, DoubleClickResetSurvivesATremorAndTheDragContinuesFromIt)
{
    GestureCounter counter;
    auto* volume = processor.apvts.getParameter ("volume");
    volume->addListener (&counter);

    set ("volume", 0.3f);
    const auto knob = Controls::knobBounds (0).getCentre();
    pressAt (knob, 2);
    EXPECT_NEAR (raw ("volume"), 0.8f, 1.0e-5f);
    EXPECT_EQ (counter.open, 1);

    // The hand shakes by a pixel right after the second click: a pixel's worth of travel
    // from the reset value, not a jump back towards the old one.
    const float pixel = 1.0f / editor->getScale();
    dragTo ({ knob.x + pixel, knob.y + pixel });
    EXPECT_NEAR (raw ("volume"), 0.8f, pixel / 160.0f + 1.0e-4f);

    // A real drag then starts from the reset value where the pointer was at the reset.
    dragTo ({ knob.x, knob.y - 16.0f });
    EXPECT_NEAR (raw ("volume"), 0.9f, 1.0e-4f);
    releaseAt (knob);

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.maxOpen, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 1);  // only the set() above, from outside the editor
    volume->removeListener (&counter);
}

TEST_F (EditorInteraction, DoubleClickRestoresEachKnobsDefault)
{
    const std::map<std::string, float> defaults { { "volume", 0.8f }, { "reverb", 0.22f }, { "tone", 0.64f }, { "humanize", 0.25f } };
    for (int knob = 0; knob < 4; ++knob)
    {
        const auto* id = Controls::knobTable()[(size_t) knob].parameterID;
        set (id, 0.0f);
        pressAt (Controls::knobBounds (knob).getCentre(), 2);
        releaseAt ({ 0, 0 });
        EXPECT_NEAR (raw (id), defaults.at (id), 1.0e-5f) << id;
    }
}

TEST_F (EditorInteraction, ClosingTheWindowMidDragClosesTheGesture)
{
    GestureCounter counter;
    auto* reverb = processor.apvts.getParameter ("reverb");
    reverb->addListener (&counter);

    pressAt (Controls::knobBounds (1).getCentre());
    editor.reset();
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    reverb->removeListener (&counter);
}

TEST_F (EditorInteraction, ASecondPointerOnAKnobDuringADragOpensNoSecondGesture)
{
    const auto pen = secondPointer();
    ASSERT_FALSE (pen == juce::Desktop::getInstance().getMainMouseSource());

    GestureCounter volumeCounter, toneCounter;
    auto* volume = processor.apvts.getParameter ("volume");
    auto* tone = processor.apvts.getParameter ("tone");
    volume->addListener (&volumeCounter);
    tone->addListener (&toneCounter);
    set ("volume", 0.5f);
    set ("tone", 0.5f);

    const auto volumeKnob = Controls::knobBounds (0).getCentre();
    const auto toneKnob = Controls::knobBounds (2).getCentre();
    pressAt (volumeKnob);
    dragTo ({ volumeKnob.x, volumeKnob.y - 16.0f });

    // The pen lands on another knob and on the same one, drags and lifts: nothing of it counts.
    for (const auto where : { toneKnob, volumeKnob })
    {
        pressWith (pen, where);
        dragWith (pen, { where.x, where.y - 80.0f });
        releaseWith (pen, where);
    }
    EXPECT_NEAR (raw ("tone"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (raw ("volume"), 0.6f, 1.0e-4f);
    EXPECT_EQ (volumeCounter.open, 1);

    // The mouse still turns its knob, and its release closes the one gesture.
    dragTo ({ volumeKnob.x, volumeKnob.y - 32.0f });
    EXPECT_NEAR (raw ("volume"), 0.7f, 1.0e-4f);
    releaseAt (volumeKnob);

    EXPECT_EQ (volumeCounter.begins, 1);
    EXPECT_EQ (volumeCounter.ends, 1);
    EXPECT_EQ (volumeCounter.maxOpen, 1);
    EXPECT_EQ (toneCounter.begins, 0);
    EXPECT_EQ (toneCounter.ends, 0);
    EXPECT_EQ (editor->getDraggedKnob(), -1);

    volume->removeListener (&volumeCounter);
    tone->removeListener (&toneCounter);
}

// Two fingers on two strips: each lift lets go of its own finger's strip, in either view.
TEST_F (EditorInteraction, TwoPointersOnTwoStripsEachReleaseTheirOwn)
{
    const auto pen = secondPointer();
    ASSERT_FALSE (pen == juce::Desktop::getInstance().getMainMouseSource());

    for (const bool notesView : { false, true })
    {
        SCOPED_TRACE (notesView ? "notes view" : "chord view");
        set ("notes", notesView ? 1.0f : 0.0f);
        set ("pattern", 5.0f);

        // Strip 2 with the mouse, strip 5 with the pen; in notes view the third cell and the fifth.
        const juce::Point<float> first { 56.0f + 2 * 147.125f + 60.0f, notesView ? 196.0f + 44.4f * 2 + 10.0f : 250.0f };
        const juce::Point<float> second { 56.0f + 5 * 147.125f + 60.0f, notesView ? 196.0f + 44.4f * 4 + 10.0f : 250.0f };
        const int firstNote = processor.stripToneCells (2)[2];
        const int secondNote = processor.stripToneCells (5)[4];
        const auto& performer = processor.getPerformer();

        pressAt (first);
        runBlock();
        pressWith (pen, second);
        runBlock();
        EXPECT_TRUE (isStripLit (editor->getShownState(), 2));
        EXPECT_TRUE (isStripLit (editor->getShownState(), 5));
        if (notesView)
        {
            EXPECT_TRUE (performer.isNoteOn (firstNote));
            EXPECT_TRUE (performer.isNoteOn (secondNote));
            EXPECT_EQ (markedCell (editor->getShownState(), 2), 2);
            EXPECT_EQ (markedCell (editor->getShownState(), 5), 4);
        }
        else
        {
            EXPECT_EQ (performer.getHeldStrip(), 5);  // the last press wins the chord
        }

        // The mouse lifts first: only strip 2 is let go.
        releaseAt (first);
        runBlock();
        EXPECT_FALSE (isStripLit (editor->getShownState(), 2));
        EXPECT_TRUE (isStripLit (editor->getShownState(), 5));
        EXPECT_EQ (editor->getPressedStrip(), 5);
        if (notesView)
        {
            EXPECT_FALSE (performer.isNoteOn (firstNote));
            EXPECT_TRUE (performer.isNoteOn (secondNote));
        }
        else
        {
            EXPECT_EQ (performer.getHeldStrip(), 5);
        }

        // Then the pen: nothing is left sounding.
        releaseWith (pen, second);
        runBlock();
        EXPECT_EQ (editor->getPressedStrip(), -1);
        EXPECT_EQ (performer.getHeldStrip(), -1);
        EXPECT_FALSE (performer.isNoteOn (secondNote));
        EXPECT_EQ (processor.getStatus().activeStrip, -1);
    }
}

//==============================================================================
TEST_F (EditorInteraction, KeyMenuListsTwelveKeysWithTheCurrentOneTicked)
{
    set ("key", 7.0f);
    click (centreOf (Controls::keyBounds));
    ASSERT_EQ (editor->menusShown, 1);

    const char* names[] { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    int index = 0;
    for (juce::PopupMenu::MenuItemIterator it (editor->lastMenu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, index + 1);
        EXPECT_EQ (item.text, names[index]);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_EQ (item.isTicked, index == 7);
        ++index;
    }
    EXPECT_EQ (index, 12);
}

TEST_F (EditorInteraction, KeyMenuChoiceSetsTheKeyAndDismissalChangesNothing)
{
    set ("key", 9.0f);
    click (centreOf (Controls::keyBounds));
    ASSERT_TRUE (editor->pendingResult);
    editor->pendingResult (0);
    EXPECT_EQ ((int) raw ("key"), 9);

    click (centreOf (Controls::keyBounds));
    editor->pendingResult (4);  // the fourth entry, E flat
    EXPECT_EQ ((int) raw ("key"), 3);
}

TEST_F (EditorInteraction, ALateKeyMenuAnswerAfterTheWindowClosedIsIgnored)
{
    set ("key", 2.0f);
    click (centreOf (Controls::keyBounds));
    auto late = editor->pendingResult;
    editor.reset();

    late (6);
    EXPECT_EQ ((int) raw ("key"), 2);
}

TEST_F (EditorInteraction, PressesOnEmptyPanelDoNothing)
{
    const auto before = processor.apvts.copyState().toXmlString();
    for (const auto p : { juce::Point<float> (10.0f, 10.0f), { 640.0f, 480.0f }, { 100.0f, 520.0f }, { 700.0f, 700.0f },
                          { 1250.0f, 700.0f } })
        click (p);

    EXPECT_EQ (editor->menusShown, 0);
    EXPECT_EQ (editor->getPressedStrip(), -1);
    EXPECT_EQ (editor->getDraggedKnob(), -1);
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);
}

//==============================================================================
TEST_F (EditorInteraction, TimerRecordsLiftedLevelsAndAdvancesTheClock)
{
    for (float v : editor->getLevelHistory())
        EXPECT_EQ (v, 0.0f);

    struct Case { float peak; float expected; };
    const Case cases[] { { 0.0f, 0.06f }, { 1.0f, 1.0f }, { 4.0f, 1.0f }, { 0.1f, std::pow (0.1f, 0.6f) * 1.4f + 0.06f } };

    int ticks = 0;
    for (const auto& c : cases)
    {
        processor.statusBoard().setOutputLevel (c.peak);
        const int slot = editor->getLevelWriteIndex();
        editor->timerCallback();
        ++ticks;
        EXPECT_NEAR (editor->getLevelHistory()[(size_t) slot], c.expected, 1.0e-5f) << c.peak;
    }

    EXPECT_NEAR (editor->getAnimationTime(), 0.033333335f * (float) ticks, 1.0e-6f);

    for (int i = ticks; i < TessarelEditor::levelHistorySize; ++i)
        editor->timerCallback();
    EXPECT_EQ (editor->getLevelWriteIndex(), 0);
}

//==============================================================================
// The capture button: lit once something was played, a click keeps the take in the take
// folder and says where, a drag past a few pixels hands the take over as a file instead.
TEST_F (EditorInteraction, TheCaptureButtonSavesOrHandsOverTheTake)
{
    useUnitScale();
    const auto button = centreOf (Controls::captureBounds);
    const auto filesSaved = [&] { return editor->folder.findChildFiles (juce::File::findFiles, false, "*.mid").size(); };

    // Nothing played: the button is dark, and a click only says so.
    editor->showCurrentState();
    EXPECT_FALSE (editor->getShownState().takeReady);
    click (button);
    EXPECT_EQ (filesSaved(), 0);
    EXPECT_TRUE (editor->getShownState().hint.startsWith ("Nothing to capture"));

    // The F strip played for a few blocks with the (silent) engine installed.
    processor.installLibrary (std::make_shared<orevan::Library> (juce::File()));
    set ("humanize", 0.0f);
    pressAt (centreOf (Controls::chordStripBounds (3)));
    for (int i = 0; i < 20; ++i)
        runBlock();
    releaseAt (centreOf (Controls::chordStripBounds (3)));
    runBlock();
    editor->showCurrentState();
    EXPECT_TRUE (editor->getShownState().takeReady);

    // A press with a tremor of a few pixels is still a click.
    pressAt (button);
    dragTo (button + juce::Point<float> (3.0f, 2.0f));
    releaseAt (button + juce::Point<float> (3.0f, 2.0f));
    ASSERT_EQ (filesSaved(), 1);
    EXPECT_TRUE (editor->drags.empty());
    const auto saved = editor->folder.findChildFiles (juce::File::findFiles, false, "*.mid")[0];
    EXPECT_TRUE (saved.getFileName().startsWith ("Tessarel "));
    EXPECT_EQ (editor->getShownState().hint, "Saved to " + saved.getFullPathName());

    juce::FileInputStream in (saved);
    juce::MidiFile take;
    ASSERT_TRUE (take.readFrom (in));
    std::vector<int> notes;
    for (const auto* holder : *take.getTrack (0))
        if (holder->message.isNoteOn())
            notes.push_back (holder->message.getNoteNumber());
    std::sort (notes.begin(), notes.end());
    EXPECT_EQ (notes, (std::vector<int> { 41, 57, 60, 65, 69 }));  // the bass F2 and the chord A3 C4 F4 A4

    // Pulled further, it is a drag: a file with the same take, and nothing saved.
    pressAt (button);
    dragTo (button + juce::Point<float> (0.0f, -4.0f));
    EXPECT_TRUE (editor->drags.empty());
    dragTo (button + juce::Point<float> (-40.0f, -60.0f));
    dragTo (button + juce::Point<float> (-80.0f, -90.0f));
    releaseAt (button + juce::Point<float> (-80.0f, -90.0f));
    ASSERT_EQ (editor->drags.size(), 1u);
    ASSERT_EQ (editor->drags[0].size(), 1);
    const juce::File dragged (editor->drags[0][0]);
    EXPECT_TRUE (dragged.hasFileExtension ("mid"));
    juce::MemoryBlock draggedBytes, savedBytes;
    ASSERT_TRUE (dragged.loadFileAsData (draggedBytes) && saved.loadFileAsData (savedBytes));
    EXPECT_EQ (draggedBytes, savedBytes);
    EXPECT_EQ (filesSaved(), 1);
    editor->folder.deleteRecursively();
}
