// Files of kept and dragged takes: a name of their own every time, nothing overwritten, and
// dragged copies that stay while a receiver may read them and go once they are old.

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

// A receiver reads its copy when it likes: neither the next drag nor the window closing takes
// it away while it is young.
TEST_F (TakeFiles, DraggedCopiesOutliveTheNextDragAndTheWindow)
{
    std::optional<juce::File> first, second;
    {
        DraggedTakes drags;
        first = drags.write (takeOf (60), folder);
        second = drags.write (takeOf (62), folder);
        ASSERT_TRUE (first && second);
        EXPECT_NE (*first, *second);
    }
    EXPECT_EQ (firstNoteIn (*first), 60);
    EXPECT_EQ (firstNoteIn (*second), 62);
}

// Copies are swept by their age against the clock, at the next drag and when the window
// closes, whichever run wrote them; files of other names in the folder stay.
TEST_F (TakeFiles, DraggedCopiesGoOnceAged)
{
    const auto start = juce::Time::getCurrentTime();
    const auto minutes = [] (double m) { return juce::RelativeTime::minutes (m); };
    auto now = start;
    const DraggedTakes::Clock clock = [&now] { return now; };

    // Left by earlier runs: a copy two hours old, one of ten minutes, and a note of the user's.
    ASSERT_TRUE (folder.createDirectory());
    const auto stale = folder.getChildFile ("Tessarel 2026-01-01 09-00-00.000.mid");
    const auto recent = folder.getChildFile ("Tessarel 2026-01-01 10-50-00.000.mid");
    const auto other = folder.getChildFile ("notes.txt");
    for (const auto& [file, age] : { std::pair { stale, 120.0 }, { recent, 10.0 }, { other, 600.0 } })
    {
        ASSERT_TRUE (file.replaceWithText ("earlier"));
        ASSERT_TRUE (file.setLastModificationTime (start - minutes (age)));
    }

    // The window's first drag at the start, a second at 55 minutes (the recent copy is then 65
    // minutes old, the first one 55), then the window closes at 61 minutes.
    std::optional<juce::File> first, second;
    {
        DraggedTakes drags (clock);
        first = drags.write (takeOf (60), folder);
        ASSERT_TRUE (first);
        ASSERT_TRUE (first->setLastModificationTime (now));
        EXPECT_FALSE (stale.exists());
        EXPECT_TRUE (recent.existsAsFile());

        now = start + minutes (55.0);
        second = drags.write (takeOf (62), folder);
        ASSERT_TRUE (second);
        ASSERT_TRUE (second->setLastModificationTime (now));
        EXPECT_FALSE (recent.exists());
        EXPECT_EQ (firstNoteIn (*first), 60);

        now = start + minutes (61.0);
    }
    EXPECT_FALSE (first->exists());
    EXPECT_EQ (firstNoteIn (*second), 62);
    EXPECT_EQ (other.loadFileAsString(), "earlier");

    // An hour after the last drag, the sweep alone takes the last copy.
    now = start + minutes (55.0 + 61.0);
    EXPECT_EQ (DraggedTakes (clock).sweep (folder), 1);
    EXPECT_FALSE (second->exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}
