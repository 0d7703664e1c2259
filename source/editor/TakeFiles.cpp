#include "editor/TakeFiles.h"

#include <cstdio>

namespace tessarel
{
namespace
{
    // Creates the file only when no file of that name exists, in one step of the file system.
    bool createExclusively (const juce::File& file)
    {
#if JUCE_WINDOWS
        auto* handle = _wfopen (file.getFullPathName().toWideCharPointer(), L"wbx");
#else
        auto* handle = std::fopen (file.getFullPathName().toRawUTF8(), "wbx");
#endif
        if (handle == nullptr)
            return false;
        std::fclose (handle);
        return true;
    }
} // namespace

juce::String takeFileName (juce::Time when, int count)
{
    auto name = "Tessarel " + when.formatted ("%Y-%m-%d %H-%M-%S") + "."
                + juce::String (when.getMilliseconds()).paddedLeft ('0', 3);
    if (count > 1)
        name << " " << count;
    return name + ".mid";
}

std::optional<juce::File> claimTakeFile (const juce::File& folder, juce::Time when)
{
    if (! folder.createDirectory())
        return std::nullopt;
    // A name another file holds fails to be created: the next count is tried, a thousand
    // times at most before giving up on a folder that refuses everything.
    for (int count = 1; count <= 1000; ++count)
        if (const auto file = folder.getChildFile (takeFileName (when, count)); createExclusively (file))
            return file;
    return std::nullopt;
}

std::optional<juce::File> writeNewTakeFile (const CaptureTake& take, const juce::File& folder, juce::Time when)
{
    const auto file = claimTakeFile (folder, when);
    if (! file)
        return std::nullopt;
    if (take.writeTo (*file))
        return file;
    file->deleteFile();
    return std::nullopt;
}

std::optional<juce::File> DraggedTakes::write (const CaptureTake& take, const juce::File& folder)
{
    lastFolder = folder;
    sweep (folder);
    return writeNewTakeFile (take, folder, clock());
}

int DraggedTakes::sweep (const juce::File& folder) const
{
    if (! folder.isDirectory())
        return 0;

    // Only what writeNewTakeFile names; a copy whose time lies ahead of the clock (the clock
    // was set back) is young.
    const auto oldest = clock() - keptFor();
    int removed = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "Tessarel *.mid"))
        if (file.getLastModificationTime() < oldest && file.deleteFile())
            ++removed;
    return removed;
}

} // namespace tessarel
