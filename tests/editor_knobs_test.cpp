/*
 * Tests for turning the four knobs by dragging, driven through the harness helpers pressAt, dragTo
 * and releaseAt, which stand in for the mouse, and pressWith, dragWith and releaseWith, which use
 * a second pointer. The harness's set and raw write and read parameter values directly, and a
 * GestureCounter attached as a parameter listener tallies the begin, change and end notifications
 * the host would see. A drag's value comes from the travel since the press: 160 units cover the
 * whole range, or 600 with shift held, and the result is clamped to 0..1. Each test that attaches
 * a counter removes it before the end.
 */
#include "EditorHarness.h"
#include "editor/Layout.h"
#include "editor/PanelRows.h"

#include <gtest/gtest.h>

#include <map>

using namespace tessarel;

namespace
{
// Turning the knobs: the drag's travel, fine mode, the double-click reset, and the change
// gestures the host sees.
class EditorKnobs : public test::EditorHarness
{
};
} // namespace

TEST_F (EditorKnobs, KnobDragCovers160UnitsOr600WithShiftAndClamps)
{
    const auto volumeKnob = Layout::knob (0).getCentre();

    // Worked cases: from 0.5 a drag of 40 units downward gives 0.5 - 40 / 160 = 0.25, and from 0.5
    // a drag of 500 units upward would reach 3.6 but is clamped to 1.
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
        dragTo ({ volumeKnob.x, volumeKnob.y + c.dy }, c.shift);
        EXPECT_NEAR (raw ("volume"), c.expected, 1.0e-4f);
        // The release point lies far from the knob, which shows that any release ends the drag.
        releaseAt ({ 0, 0 });
        EXPECT_EQ (editor->getDraggedKnob(), -1);
    }
}

TEST_F (EditorKnobs, SidewaysTravelTurnsAsUpwardTravelDoes)
{
    const auto knob = Layout::knob (1).getCentre();

    // Right is up, left is down; a diagonal adds both. Shift is finer either way.
    struct Case { float dx, dy; bool shift; float expected; };
    // The value moves by (dx - dy) / 160, so that {20, -20} gives 0.5 + 40 / 160 = 0.75. A drag of
    // {30, 30} cancels out and leaves 0.5.
    const Case cases[] {
        { 80.0f, 0.0f, false, 0.5f + 80.0f / 160.0f },
        { -40.0f, 0.0f, false, 0.5f - 40.0f / 160.0f },
        { 20.0f, -20.0f, false, 0.5f + 40.0f / 160.0f },
        { 30.0f, 30.0f, false, 0.5f },
        { 120.0f, 0.0f, true, 0.5f + 120.0f / 600.0f },
        { -400.0f, 0.0f, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy) + (c.shift ? " shift" : ""));
        set ("reverb", 0.5f);
        pressAt (knob);
        dragTo ({ knob.x + c.dx, knob.y + c.dy }, c.shift);
        EXPECT_NEAR (raw ("reverb"), c.expected, 1.0e-4f);
        releaseAt ({ 0, 0 });
    }
}

TEST_F (EditorKnobs, EachKnobDrivesItsOwnParameter)
{
    useUnitScale();
    const char* ids[] { "volume", "reverb", "tone", "humanize" };
    for (int knob = 0; knob < 4; ++knob)
    {
        // Every knob restarts at 0.5 so that a stray write to the wrong parameter shows up as a
        // value other than 0.5.
        for (auto* id : ids)
            set (id, 0.5f);

        const auto bounds = Layout::knob (knob);
        // With unit scale, 16 units upward from the top-left corner adds 16 / 160 = 0.1, giving
        // 0.6. The corner counts as inside the knob.
        pressAt (bounds.getTopLeft());
        dragTo (bounds.getTopLeft() - juce::Point<float> (0.0f, 16.0f));
        releaseAt ({ 0, 0 });

        for (int other = 0; other < 4; ++other)
            EXPECT_NEAR (raw (ids[other]), other == knob ? 0.6f : 0.5f, 1.0e-4f) << ids[other];
    }

    // Just outside the square of knob 3 is nothing at all.
    pressAt ({ Layout::knob (3).getRight(), 520.0f });
    EXPECT_EQ (editor->getDraggedKnob(), -1);
}

TEST_F (EditorKnobs, ADragIsExactlyOneGestureFromPressToRelease)
{
    test::GestureCounter counter;
    auto* tone = processor.apvts.getParameter ("tone");
    tone->addListener (&counter);

    const auto knob = Layout::knob (2).getCentre();
    pressAt (knob);
    // Ten moves of 4 units each must produce at least ten value changes, all inside the single
    // gesture that is still open before the release.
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

TEST_F (EditorKnobs, DoubleClickResetSurvivesATremorAndTheDragContinuesFromIt)
{
    test::GestureCounter counter;
    auto* volume = processor.apvts.getParameter ("volume");
    volume->addListener (&counter);

    set ("volume", 0.3f);
    const auto knob = Layout::knob (0).getCentre();
    // The second argument makes the press a double click. It jumps volume to its default of 0.8
    // and already opens the gesture.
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
    // Travel is now measured from the pointer position at the reset: 16 units upward gives 0.8 +
    // 0.1 = 0.9.
    EXPECT_NEAR (raw ("volume"), 0.9f, 1.0e-4f);
    releaseAt (knob);

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.maxOpen, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 1);  // only the set() above, from outside the editor
    volume->removeListener (&counter);
}

TEST_F (EditorKnobs, DoubleClickRestoresEachKnobsDefault)
{
    const std::map<std::string, float> defaults { { "volume", 0.8f }, { "reverb", 0.22f }, { "tone", 0.64f }, { "humanize", 0.25f } };
    for (int knob = 0; knob < 4; ++knob)
    {
        // The parameter id comes from the panel row for each knob, so the test does not rely on
        // the order of the ids in the map.
        const auto* id = findPanelRow ("knob", knob)->parameter->id;
        set (id, 0.0f);
        pressAt (Layout::knob (knob).getCentre(), 2);
        releaseAt ({ 0, 0 });
        EXPECT_NEAR (raw (id), defaults.at (id), 1.0e-5f) << id;
    }
}

TEST_F (EditorKnobs, ClosingTheWindowMidDragClosesTheGesture)
{
    test::GestureCounter counter;
    auto* reverb = processor.apvts.getParameter ("reverb");
    reverb->addListener (&counter);

    pressAt (Layout::knob (1).getCentre());
    // Destroying the editor in the middle of a drag must still send the matching gesture end.
    editor.reset();
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    reverb->removeListener (&counter);
}

TEST_F (EditorKnobs, ASecondPointerOnAKnobDuringADragOpensNoSecondGesture)
{
    const auto pen = test::secondPointer();
    ASSERT_FALSE (pen == juce::Desktop::getInstance().getMainMouseSource());

    test::GestureCounter volumeCounter, toneCounter;
    auto* volume = processor.apvts.getParameter ("volume");
    auto* tone = processor.apvts.getParameter ("tone");
    volume->addListener (&volumeCounter);
    tone->addListener (&toneCounter);
    set ("volume", 0.5f);
    set ("tone", 0.5f);

    const auto volumeKnob = Layout::knob (0).getCentre();
    const auto toneKnob = Layout::knob (2).getCentre();
    pressAt (volumeKnob);
    dragTo ({ volumeKnob.x, volumeKnob.y - 16.0f });

    // The pen lands on another knob and on the same one, drags and lifts: nothing of it counts.
    for (const auto where : { toneKnob, volumeKnob })
    {
        pressWith (pen, where);
        // An 80-unit pen drag would move a knob by half its range, so any effect it had would be
        // plain to see. Tone stays at 0.5 and volume keeps the mouse's 0.6.
        dragWith (pen, { where.x, where.y - 80.0f });
        releaseWith (pen, where);
    }
    EXPECT_NEAR (raw ("tone"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (raw ("volume"), 0.6f, 1.0e-4f);
    EXPECT_EQ (volumeCounter.open, 1);

    // The mouse still turns its knob, and its release closes the one gesture.
    dragTo ({ volumeKnob.x, volumeKnob.y - 32.0f });
    // The mouse's drag continues from its own press: 32 units upward from 0.5 gives 0.7.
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
