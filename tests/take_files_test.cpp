// Files of kept and dragged takes: a name of their own every time, nothing overwritten, and
// no dragged copy left lying in the temporary folder.

#include "editor/TakeFiles.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessarel;

CaptureTake takeOf (int note)
{
    CaptureTake take;
    CapturedEvent e;
    e.size = 3;
    e.bytes = { 0x90, (uint8_t) note, 100 };
    take.add (e);
    e.seconds = 0.5;
    e.bytes = { 0x80, (uint8_t) note, 0 };
    take.add (e);
    return take;
}

int firstNoteIn (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
        return -1;
    for (const auto* holder : *midi.getTrack (0))
        if (holder->message.isNoteOn())
            return holder->message.getNoteNumber();
    return -1;
}

struct TakeFiles : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("take-files", "");
    const juce::Time moment { 2026, 4, 4, 21, 7, 33, 250 };
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (TakeFiles, NamesCarryTheMillisecondAndACountWithinIt)
{
    EXPECT_EQ (takeFileName (moment), "Tessarel 2026-05-04 21-07-33.250.mid");
    EXPECT_EQ (takeFileName (moment, 3), "Tessarel 2026-05-04 21-07-33.250 3.mid");
}

// Two saves in the same millisecond, and a file some other instance made under the next
// name a moment before: three files, each holding what was written to it.
TEST_F (TakeFiles, SavesInTheSameMomentNeverOverwriteOneAnother)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile (takeFileName (moment, 2)).replaceWithText ("another instance"));

    const auto first = writeNewTakeFile (takeOf (60), folder, moment);
    const auto second = writeNewTakeFile (takeOf (62), folder, moment);
    ASSERT_TRUE (first && second);
    EXPECT_NE (*first, *second);
    EXPECT_EQ (firstNoteIn (*first), 60);
    EXPECT_EQ (firstNoteIn (*second), 62);
    EXPECT_EQ (folder.getChildFile (takeFileName (moment, 2)).loadFileAsString(), "another instance");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST_F (TakeFiles, EachDragRemovesTheCopyBeforeItAndTheLastGoesWithTheWindow)
{
    std::optional<juce::File> first, second;
    {
        DraggedTakes drags;
        first = drags.write (takeOf (60), folder, moment);
        second = drags.write (takeOf (62), folder, moment);
        ASSERT_TRUE (first && second);
        EXPECT_FALSE (first->exists());
        EXPECT_EQ (firstNoteIn (*second), 62);
    }
    EXPECT_FALSE (second->exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}
