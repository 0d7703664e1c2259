#include "sound/PianoLoader.h"

#if TESSAREL_HAS_PIANO_DATA
 #include <PianoData.h>
#endif

#include <algorithm>
#include <thread>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace tessarel
{

std::vector<EmbeddedFile> getEmbeddedPianoFiles()
{
    std::vector<EmbeddedFile> files;
#if TESSAREL_HAS_PIANO_DATA
    for (int i = 0; i < PianoData::namedResourceListSize; ++i)
    {
        const char* id = PianoData::namedResourceList[i];
        int size = 0;
        const char* data = PianoData::getNamedResource (id, size);
        const char* fileName = PianoData::getNamedResourceOriginalFilename (id);
        if (data != nullptr && fileName != nullptr)
            files.push_back ({ id, fileName, data, size });
    }
#endif
    return files;
}

juce::String resourceIdForFileName (const juce::String& fileName)
{
    juce::String id;
    for (auto c : fileName)
    {
        if (c == '.')
            id << '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            id << juce::String::charToString (c);
    }
    return id;
}

void writeEmbeddedPiano (const juce::File& pianoFolder)
{
    pianoFolder.createDirectory();

    for (const auto& file : getEmbeddedPianoFiles())
    {
        const auto target = pianoFolder.getChildFile (file.fileName);
        if (target.existsAsFile() && target.getSize() == file.size)
            continue;

        // A folder in the way cannot be replaced by a file; the framework would retry the
        // move with pauses for every such name, holding the instrument at "LOADING…".
        if (target.isDirectory())
            continue;

        if (file.size == 0)
        {
            target.deleteFile();
            continue;
        }

        // Written beside the target under a hidden name, then moved over it in one step, so
        // an interrupted start never leaves a half-written recording behind.
        const juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
        {
            juce::FileOutputStream out (temp.getFile(), 8192);
            if (! out.openedOk())
                continue;
            out.write (file.data, (size_t) file.size);
            out.flush();
            if (out.getStatus().failed())
                continue;
        }
        temp.overwriteTargetFileWithTemporary();
    }
}

std::shared_ptr<orevan::Library> loadPianoLibrary (const juce::File& root, int numThreads)
{
    writeEmbeddedPiano (root.getChildFile ("piano"));

    if (numThreads <= 0)
        numThreads = (int) std::max (1u, std::thread::hardware_concurrency());

    auto library = std::make_shared<orevan::Library> (root);
    library->setKeepsCompact (true);
    juce::StringArray names;
    for (const auto* name : pianoSetNames)
        names.add (name);
    names.add (pianoReleaseSetName);
    library->loadSets (names, numThreads);

   #if defined(__GLIBC__)
    // Every recording passed through a float buffer of its own on the way in, spread over the
    // decoding threads' heaps; the C library keeps such freed pages unless asked to give them
    // back, and they would count as the piano's.
    malloc_trim (0);
   #endif
    return library;
}

} // namespace tessarel
