#pragma once

#include "instrument/Capture.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace tessarel
{

// The file name for a take kept at `when`: "Tessarel 2026-05-04 21-07-33.250.mid", with
// " 2", " 3" … before the extension for the second and later files of the same millisecond.
juce::String takeFileName (juce::Time when, int count = 1);

// Claims a new, empty file for a take in folder (made when missing): the file is created
// exclusively, so another window, another instance or another program that picked the same
// name at the same moment makes the next name instead, and nothing is ever overwritten.
std::optional<juce::File> claimTakeFile (const juce::File& folder, juce::Time when);

// Writes the take into a freshly claimed file; nothing is left behind when that fails.
std::optional<juce::File> writeNewTakeFile (const CaptureTake& take, const juce::File& folder, juce::Time when);

// The copies of the take that drags hand out of the window. A receiver may read its copy
// well after the drop lands (a host importing in the background, a file manager copying to a
// slow disk) and after the window has closed, so a young copy is never removed: each drag,
// and the window closing, sweep the drag folder of the copies older than keptFor(), whichever
// run of the instrument wrote them. Anything else in the folder is left alone.
class DraggedTakes
{
public:
    using Clock = std::function<juce::Time()>;

    // Long enough for any receiver to have read its drop.
    static juce::RelativeTime keptFor() { return juce::RelativeTime::hours (1.0); }

    explicit DraggedTakes (Clock now = &juce::Time::getCurrentTime) : clock (std::move (now)) {}
    ~DraggedTakes() { sweep (lastFolder); }

    // Writes a fresh copy of the take into folder, named by the clock's time, after sweeping
    // the aged copies out of it.
    std::optional<juce::File> write (const CaptureTake& take, const juce::File& folder);

    // Removes the copies in folder last modified more than keptFor() before the clock's time;
    // returns how many went.
    int sweep (const juce::File& folder) const;

private:
    Clock clock;
    juce::File lastFolder;

    JUCE_DECLARE_NON_COPYABLE (DraggedTakes)
};

} // namespace tessarel
