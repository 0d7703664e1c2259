#pragma once

#include "sound/Library.h"

#include <memory>
#include <vector>

namespace tessarel
{

// The four velocity layers of the grand, softest first.
inline const char* const pianoSetNames[] { "grand_v4", "grand_v8", "grand_v12", "grand_v16" };
// The dampers falling back on the strings, one take a key.
inline const char* const pianoReleaseSetName = "grand_release";

// One file compiled into the program.
struct EmbeddedFile
{
    const char* resourceId;
    const char* fileName;
    const char* data;
    int size;
};

// The compiled-in recordings, manifest and licence, in resource-table order. Empty in a
// build made without the piano.
std::vector<EmbeddedFile> getEmbeddedPianoFiles();

// The resource identifier under which a file is compiled in: "Ds5v12.ogg" → "Ds5v12_ogg".
juce::String resourceIdForFileName (const juce::String& fileName);

// Writes the compiled-in recordings, manifest and licence into `pianoFolder`, leaving files
// that already have the right size alone. Errors are ignored: a file that could not be
// written is simply missing (or old) when the library loads.
void writeEmbeddedPiano (const juce::File& pianoFolder);

// Writes the piano out below `root` and decodes all four layers and the release takes into
// a new library, kept compact (16-bit, see NoteSample), spreading the decoding over
// `numThreads` threads (0: one per core).
std::shared_ptr<orevan::Library> loadPianoLibrary (const juce::File& root, int numThreads = 0);

} // namespace tessarel
