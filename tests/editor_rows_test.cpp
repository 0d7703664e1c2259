/*
 * Checks the editor's row layout by fixed coordinates and by rules. Layout::layRow places items of
 * one size, or of their own widths, along a RowPlan, which holds bounds, a gap and an Overflow
 * mode. When the items do not fit, it wraps them onto more lines or shrinks them in proportion.
 * Layout::shareRow splits a row into equal cells, and Layout::layColumn stacks heights downward.
 * The panel's named rects must equal the hand-placed values for today's counts. Longer rows must
 * keep their items apart, inside their row, and inside the cabinet together with what they draw
 * around them.
 */
#include "editor/Layout.h"
#include "editor/PanelState.h"
#include "editor/RowLayout.h"

#include <gtest/gtest.h>

using namespace tessarel;
using Rect = juce::Rectangle<float>;

namespace
{
// Compares every pair once, so a failure names both indices and both rects.
void expectApart (const std::vector<Rect>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE (items[i].intersects (items[j])) << i << " and " << j << ": " << items[i].toString() << " / " << items[j].toString();
}

// Uses contains rather than intersects, so an item poking out of the room by any amount fails.
void expectInside (const std::vector<Rect>& items, Rect room)
{
    for (const auto& item : items)
        EXPECT_TRUE (room.contains (item)) << item.toString() << " outside " << room.toString();
}

// The cabinet's inside, between the cheeks.
const Rect cabinet = Layout::cabinet.toFloat();
} // namespace

// The rows lay out the panel as it was placed by hand, to the last bit: four knobs as they
// were, and the knobs there are now shrunk alike into the same room.
TEST (EditorRows, TodaysCountsGiveTheHandPlacedPanel)
{
    // At scale 1 the knobs step by 74, which leaves a gap of 6 between 68-unit squares: 930, 1004,
    // 1078, 1152.
    const auto four = Layout::layRow (Layout::knobRow, 4, 68.0f, 68.0f);
    ASSERT_EQ (four.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (four[(size_t) i], Rect (930.0f + 74.0f * (float) i, 500.0f, 68.0f, 68.0f)) << i;

    // The dials below depend on this count, so it is asserted rather than expected.
    const int knobs = (int) knobParameters().size();
    ASSERT_EQ (knobs, 5);  // volume, reverb, tone, humanize, resonance
    std::vector<Rect> dials;
    for (int i = 0; i < knobs; ++i)
    {
        SCOPED_TRACE (i);
        const auto k = Layout::knob (i);
        dials.push_back (k);
        // All knobs must share knob 0's scale, below 1, and the width of each must be 68 times
        // that scale.
        EXPECT_EQ (Layout::knobScale (i), Layout::knobScale (0));
        EXPECT_LT (Layout::knobScale (i), 1.0f);
        EXPECT_NEAR (k.getWidth(), 68.0f * Layout::knobScale (i), 1.0e-3f);
    }
    expectApart (dials);
    expectInside (dials, Layout::knobRow.bounds);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        // Colour pills step by 49 for a gap of 5. Cards step by 141.33333 for a gap of 8. A card's
        // face drops by 2 when the flag is true. A card's area reaches 6 further to each side and
        // above, and 10 below (534 to 642 around 540 to 632).
        EXPECT_EQ (Layout::colourButton (i), Rect (932.0f + 49.0f * (float) i, 615.0f, 44.0f, 24.0f));
        const float x = 56.0f + 141.33333f * (float) i;
        EXPECT_EQ (Layout::patternCard (i), Rect (x, 540.0f, 133.33333f, 92.0f));
        EXPECT_EQ (Layout::patternCardFace (i, true), Rect (x, 542.0f, 133.33333f, 92.0f));
        EXPECT_EQ (Layout::patternCardArea (i), Rect (x - 6.0f, 534.0f, 133.33333f + 12.0f, 108.0f));
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (Layout::voicingButton (i), Rect (56.0f + 92.0f * (float) i, 664.0f, 84.0f, 34.0f)) << i;
    EXPECT_EQ (Layout::sustainToggle, Rect (980.0f, 650.0f, 240.0f, 44.0f));
    // The area stretches 4 units past the toggle on the left, right and top, and 8 below it.
    EXPECT_EQ (Layout::sustainArea, Rect (976.0f, 646.0f, 248.0f, 56.0f));

    // Past the end of a row there is nothing.
    EXPECT_TRUE (Layout::knob (5).isEmpty());
    // Each row answers an index past its end, or a negative one, with an empty rect rather than a
    // guess.
    EXPECT_TRUE (Layout::colourButton (6).isEmpty());
    EXPECT_TRUE (Layout::patternCard (-1).isEmpty());
    EXPECT_TRUE (Layout::voicingButton (3).isEmpty());
}

TEST (EditorRows, ItemsOfOneSizeFitWrapOrShrink)
{
    using Layout::Overflow;
    // Each case gives a row plan, an item count and size, and the exact rects expected, in order.
    struct Case
    {
        const char* what;
        Layout::RowPlan row;
        int count;
        float width, height;
        std::vector<Rect> expected;
    };
    // For "fits" the items start at 10 and step by width 20 plus gap 5: 10, 35, 60. For "shrinks
    // in proportion", 80 minus three gaps of 4 leaves 68, which gives 17 per item, a scale of
    // 0.425, and a height of 8.5. For "wraps" the second line starts at 10 high plus the gap of
    // 10.
    const Case cases[] {
        { "fits", { { 10, 20, 100, 10 }, 5, Overflow::shrink }, 3, 20, 10, { { 10, 20, 20, 10 }, { 35, 20, 20, 10 }, { 60, 20, 20, 10 } } },
        { "exactly to the edge", { { 0, 0, 50, 10 }, 10, Overflow::wrap }, 2, 20, 10, { { 0, 0, 20, 10 }, { 30, 0, 20, 10 } } },
        { "wraps", { { 0, 0, 50, 40 }, 10, Overflow::wrap }, 3, 20, 10, { { 0, 0, 20, 10 }, { 30, 0, 20, 10 }, { 0, 20, 20, 10 } } },
        // A second line would need 30 units; the row has 25, so the three share one line.
        { "wrap without room shrinks", { { 0, 0, 50, 25 }, 10, Overflow::wrap }, 3, 20, 10, { { 0, 0, 10, 5 }, { 20, 0, 10, 5 }, { 40, 0, 10, 5 } } },
        { "shrinks in proportion", { { 0, 0, 80, 40 }, 4, Overflow::shrink }, 4, 40, 20, { { 0, 0, 17, 8.5f }, { 21, 0, 17, 8.5f }, { 42, 0, 17, 8.5f }, { 63, 0, 17, 8.5f } } },
        { "none", { { 0, 0, 80, 40 }, 4, Overflow::shrink }, 0, 40, 20, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A count of 0 must yield an empty vector, not a failure.
        const auto items = Layout::layRow (c.row, c.count, c.width, c.height);
        ASSERT_EQ (items.size(), c.expected.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ (items[i], c.expected[i]) << i;
    }
}

TEST (EditorRows, ItemsOfTheirOwnWidthsNarrowOrWrapAndColumnsStack)
{
    using Layout::Overflow;
    const std::vector<float> widths { 30, 50, 20 };

    const std::vector<Rect> fits { { 0, 0, 30, 12 }, { 35, 0, 50, 12 }, { 90, 0, 20, 12 } };
    // The widths 30, 50 and 20 plus two gaps of 5 make exactly 110, so nothing changes.
    EXPECT_EQ (Layout::layRow ({ { 0, 0, 110, 12 }, 5, Overflow::shrink }, widths), fits);

    // 100 widths and 10 of gaps in 60 units: the 50 left for the names shrink them by half.
    const std::vector<Rect> narrowed { { 0, 0, 15, 12 }, { 20, 0, 25, 12 }, { 50, 0, 10, 12 } };
    EXPECT_EQ (Layout::layRow ({ { 0, 0, 60, 12 }, 5, Overflow::shrink }, widths), narrowed);

    const std::vector<Rect> wrapped { { 0, 0, 30, 12 }, { 0, 17, 50, 12 }, { 0, 34, 20, 12 } };
    // The extra 12 is the line height. No two names fit in 60 (30+5+50 and 50+5+20 exceed it), so
    // each takes its own line at 12 plus 5: 0, 17, 34.
    EXPECT_EQ (Layout::layRow ({ { 0, 0, 60, 50 }, 5, Overflow::wrap }, widths, 12.0f), wrapped);

    const std::vector<Rect> shared { { 10, 0, 20, 8 }, { 34, 0, 20, 8 }, { 58, 0, 20, 8 } };
    // Two gaps of 4 leave 60 of the 68 units, so each of the three cells is 20 wide, starting from
    // x 10.
    EXPECT_EQ (Layout::shareRow ({ 10, 0, 68, 8 }, 3, 4.0f), shared);

    const std::vector<Rect> stacked { { 5, 100, 40, 44 }, { 5, 156, 40, 30 } };
    // The second item starts at 100 + 44 + 12 = 156.
    EXPECT_EQ (Layout::layColumn ({ 5, 100, 40, 90 }, { 44, 30 }, 12.0f), stacked);
}

// More items than today's tables hold still find room: apart from each other, inside their
// rows, and with what they draw around them inside the cabinet.
TEST (EditorRows, LongerRowsStayApartAndInsideTheCabinet)
{
    // Five is today's count; six and eight must shrink to fit the same row.
    for (const int count : { 5, 6, 8 })
    {
        SCOPED_TRACE (juce::String (count) + " knobs");
        const auto knobs = Layout::layRow (Layout::knobRow, count, Layout::knobSize, Layout::knobSize);
        ASSERT_EQ ((int) knobs.size(), count);
        expectApart (knobs);
        expectInside (knobs, Layout::knobRow.bounds);
        for (const auto& k : knobs)
        {
            // A knob reaches 16 units past its square at full size, in proportion when smaller.
            const float s = k.getWidth() / Layout::knobSize;
            // The reach scales with the knob, so a knob at scale 0.5 is checked 8 units out
            // sideways and 3 units up and down.
            EXPECT_TRUE (cabinet.contains (k.expanded (16.0f * s, 6.0f * s))) << k.toString();
            EXPECT_FLOAT_EQ (k.getWidth(), k.getHeight());
        }
    }

    for (const int count : { 7, 8, 10 })
    {
        SCOPED_TRACE (juce::String (count) + " colours");
        // Seven or more 44-unit pills must shrink or wrap within colourRow and stay clear of the
        // sustain toggle.
        const auto pills = Layout::layRow (Layout::colourRow, count, 44.0f, 24.0f);
        ASSERT_EQ ((int) pills.size(), count);
        expectApart (pills);
        expectInside (pills, Layout::colourRow.bounds);
        for (const auto& pill : pills)
        {
            EXPECT_TRUE (cabinet.contains (Layout::pillArea (pill)));
            EXPECT_FALSE (pill.intersects (Layout::sustainToggle));
        }
    }

    // Eleven and more genres: the widest of today's tabs over and over.
    const auto& today = Layout::styleTabs();
    // The widest tab of today's set is repeated to pad the list, so the extra genres get the
    // hardest width to fit.
    float widest = 0.0f;
    for (const auto& tab : today)
        widest = juce::jmax (widest, tab.getWidth());
    for (const int count : { 11, 12, 15 })
    {
        SCOPED_TRACE (juce::String (count) + " genres");
        std::vector<float> widths;
        for (const auto& tab : today)
            widths.push_back (tab.getWidth());
        while ((int) widths.size() < count)
            widths.push_back (widest);
        const auto tabs = Layout::layRow (Layout::styleTabRow, widths);
        ASSERT_EQ ((int) tabs.size(), count);
        expectApart (tabs);
        expectInside (tabs, Layout::styleTabRow.bounds);
        for (const auto& tab : tabs)
        {
            EXPECT_TRUE (cabinet.contains (Layout::pillArea (tab)));
            // A tab's pill area must end before the first knob's area begins, not just stay inside
            // its own row.
            EXPECT_LT (Layout::pillArea (tab).getRight(), Layout::knobArea (0).getX());
        }
    }

    for (const int count : { 4, 5 })
    {
        SCOPED_TRACE (juce::String (count) + " voicings");
        const auto buttons = Layout::layRow (Layout::voicingRow, count, 84.0f, 34.0f);
        expectApart (buttons);
        expectInside (buttons, Layout::voicingRow.bounds);
        for (const auto& b : buttons)
            EXPECT_LE (Layout::pillArea (b).getRight(), Layout::tempoBlockArea.getX());
    }

    for (const int count : { 7, 9 })
    {
        SCOPED_TRACE (juce::String (count) + " cards");
        // Cards are shared equally across patternCardRow, so seven or nine must still fit apart
        // within it.
        const auto cards = Layout::shareRow (Layout::patternCardRow, count, Layout::patternCardGap);
        ASSERT_EQ ((int) cards.size(), count);
        expectApart (cards);
        expectInside (cards, Layout::patternCardRow);
    }
}
