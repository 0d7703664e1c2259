#include "EditorHarness.h"
#include "editor/Layout.h"
#include "editor/PanelPainter.h"
#include "editor/PanelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tessarel;
using test::centreOf;

namespace
{
// Strips, tabs, cards and buttons under the mouse; the key menu; the timer; the take.
class EditorInteraction : public test::EditorHarness
{
};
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

    // Wandering off the strips, or into the gap after one, keeps it held.
    dragTo ({ 56.0f + 4 * 147.125f + 30.0f, 480.0f });
    dragTo ({ 56.0f + 5 * 147.125f - 4.0f, 300.0f });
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
    const auto row = Layout::styleTabs();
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
        // Off is written on the top step of the pattern's reserve.
        const int written = card == noPattern ? patternOff : card;
        click ({ x + 1.0f, 540.0f });
        EXPECT_EQ ((int) raw ("pattern"), written);
        set ("pattern", 2.0f);
        click ({ x + 133.0f, 631.9f });
        EXPECT_EQ ((int) raw ("pattern"), written);
    }

    set ("pattern", 1.0f);
    click ({ 56.0f + 133.5f, 580.0f });  // between cards 0 and 1
    EXPECT_EQ ((int) raw ("pattern"), 1);
}

TEST_F (EditorInteraction, VoicingButtonsChooseTheirLayout)
{
    for (int i : { 2, 0, 1 })
    {
        click (centreOf (Layout::voicingButton (i)));
        EXPECT_EQ ((int) raw ("voicing"), i);
    }
}

TEST_F (EditorInteraction, ToggleButtonsFlipTheirParameters)
{
    struct Case { const char* id; juce::Rectangle<float> bounds; };
    for (const auto& c : { Case { "sustain", Layout::sustainToggle }, Case { "minor", Layout::modeToggle },
                           Case { "hold", Layout::holdToggle() } })
    {
        SCOPED_TRACE (c.id);
        const bool before = raw (c.id) > 0.5f;
        click (centreOf (c.bounds));
        EXPECT_EQ (raw (c.id) > 0.5f, ! before);
        click (centreOf (c.bounds));
        EXPECT_EQ (raw (c.id) > 0.5f, before);
    }
}

// The intro, fill and ending buttons ask the band and write no parameter; the window shows
// which section plays and which one waits for the bar line.
TEST_F (EditorInteraction, SectionButtonsAskTheBandAndShowWhatPlaysAndWaits)
{
    set ("pattern", 0.0f);
    set ("hold", 1.0f);
    processor.pushStripEvent (0, 0, true);
    runBlock();
    processor.pushStripEvent (0, 0, false);
    runBlock();

    // A fill on a playing band plays at once; an ending asked meanwhile waits.
    click (centreOf (Layout::sectionButton (1)));
    runBlock();
    EXPECT_EQ (processor.getStatus().playingSection, (int) Section::fill);
    click (centreOf (Layout::sectionButton (2)));
    runBlock();
    EXPECT_EQ (processor.getStatus().queuedSection, (int) Section::ending);

    const auto* fill = findPanelRow ("section button", 1);
    const auto* ending = findPanelRow ("section button", 2);
    ASSERT_NE (fill, nullptr);
    ASSERT_NE (ending, nullptr);
    EXPECT_EQ (fill->press, Press::section);
    EXPECT_EQ (fill->parameter, nullptr);
    PanelState a, b;
    b.playingSection = (int) Section::fill;
    b.queuedSection = (int) Section::ending;
    for (const auto* row : { fill, ending })
    {
        Repaints out;
        row->changes (*row, a, b, out);
        EXPECT_EQ (out.size(), 1u) << row->index;
    }
    Repaints none;
    findPanelRow ("section button", 0)->changes (*findPanelRow ("section button", 0), a, b, none);
    EXPECT_TRUE (none.empty());
}

TEST_F (EditorInteraction, ViewButtonsSetNotesEvenWhenAlreadySet)
{
    test::GestureCounter counter;
    auto* notes = processor.apvts.getParameter ("notes");
    notes->addListener (&counter);

    click (centreOf (Layout::notesTab));
    EXPECT_GT (raw ("notes"), 0.5f);
    click (centreOf (Layout::notesTab));
    EXPECT_GT (raw ("notes"), 0.5f);
    click (centreOf (Layout::chordsTab));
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
                         { "pattern", 40.0f, 31.0f }, { "voicing", 1.6f, 2.0f }, { "volume", 0.3f, 0.3f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.written));
        editor->setParameterFromEditor (c.id, c.written);
        EXPECT_NEAR (raw (c.id), c.expected, 1.0e-5f);
    }

    editor->setParameterFromEditor ("no-such-parameter", 1.0f);  // quietly nothing
}

// Two fingers on two strips: each lift lets go of its own finger's strip, in either view.
TEST_F (EditorInteraction, TwoPointersOnTwoStripsEachReleaseTheirOwn)
{
    const auto pen = test::secondPointer();
    ASSERT_FALSE (pen == juce::Desktop::getInstance().getMainMouseSource());

    for (const bool notesView : { false, true })
    {
        SCOPED_TRACE (notesView ? "notes view" : "chord view");
        set ("notes", notesView ? 1.0f : 0.0f);
        set ("pattern", 5.0f);

        // Strip 2 with the mouse, strip 5 with the pen; in notes view the third cell and the fifth.
        const juce::Point<float> first { 56.0f + 2 * 147.125f + 60.0f, notesView ? 196.0f + 44.4f * 2 + 10.0f : 250.0f };
        const juce::Point<float> second { 56.0f + 5 * 147.125f + 60.0f, notesView ? 196.0f + 44.4f * 4 + 10.0f : 250.0f };
        const int firstNote = stripToneCells (Key {}, 2)[2];
        const int secondNote = stripToneCells (Key {}, 5)[4];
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
    click (centreOf (Layout::keySelector));
    ASSERT_EQ (editor->menusShown, 1);

    // Spelled as the key selector spells them, with the flat and sharp signs.
    const juce::String names[] { "C", juce::String::fromUTF8 ("D\xe2\x99\xad"), "D", juce::String::fromUTF8 ("E\xe2\x99\xad"), "E", "F",
                                 juce::String::fromUTF8 ("F\xe2\x99\xaf"), "G", juce::String::fromUTF8 ("A\xe2\x99\xad"), "A",
                                 juce::String::fromUTF8 ("B\xe2\x99\xad"), "B" };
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
    click (centreOf (Layout::keySelector));
    ASSERT_TRUE (editor->pendingResult);
    editor->pendingResult (0);
    EXPECT_EQ ((int) raw ("key"), 9);

    click (centreOf (Layout::keySelector));
    editor->pendingResult (4);  // the fourth entry, E flat
    EXPECT_EQ ((int) raw ("key"), 3);
}

TEST_F (EditorInteraction, ALateKeyMenuAnswerAfterTheWindowClosedIsIgnored)
{
    set ("key", 2.0f);
    click (centreOf (Layout::keySelector));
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
    const auto button = centreOf (Layout::captureButton);
    const auto filesSaved = [&] { return editor->folder.findChildFiles (juce::File::findFiles, false, "*.mid").size(); };

    // Nothing played: the button is dark, and a click only says so.
    editor->showCurrentState();
    EXPECT_FALSE (editor->getShownState().takeReady);
    click (button);
    EXPECT_EQ (filesSaved(), 0);
    EXPECT_EQ (editor->getShownState().hint, TessarelEditor::captureNothingYetText());

    // The F strip played for a few blocks with the (silent) engine installed.
    processor.installLibrary (std::make_shared<orevan::Library> (juce::File()));
    set ("humanize", 0.0f);
    pressAt (centreOf (Layout::strip (3)));
    for (int i = 0; i < 20; ++i)
        runBlock();
    releaseAt (centreOf (Layout::strip (3)));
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

    // The next drag hands over a copy of its own, in the same second or not, and the one
    // before stays for a receiver that may still be reading it.
    pressAt (button);
    dragTo (button + juce::Point<float> (-40.0f, -60.0f));
    releaseAt (button + juce::Point<float> (-40.0f, -60.0f));
    ASSERT_EQ (editor->drags.size(), 2u);
    const juce::File draggedAgain (editor->drags[1][0]);
    EXPECT_NE (draggedAgain, dragged);
    EXPECT_TRUE (draggedAgain.existsAsFile());
    EXPECT_TRUE (dragged.existsAsFile());
    editor->folder.deleteRecursively();
}
