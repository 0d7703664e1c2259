#pragma once

#include "instrument/Capture.h"

#include <juce_core/juce_core.h>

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

// The copies of the take that drags handed out of the window. A receiver reads its copy
// while the drop lands, so each new drag removes the ones before it, and the last goes when
// the window closes.
class DraggedTakes
{
public:
    DraggedTakes() = default;
    ~DraggedTakes() { removeAll(); }

    std::optional<juce::File> write (const CaptureTake& take, const juce::File& folder, juce::Time when);
    void removeAll();
    const std::vector<juce::File>& getFiles() const noexcept { return files; }

private:
    std::vector<juce::File> files;

    JUCE_DECLARE_NON_COPYABLE (DraggedTakes)
};

} // namespace tessarel
