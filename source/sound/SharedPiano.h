#pragma once

#include "sound/Library.h"
#include "sound/Touch.h"

#include <functional>
#include <memory>

namespace tessarel
{

// The piano that every instance in the process plays: a song may hold the instrument on
// several tracks, and each of them sounds the same recordings. One piano is loaded per sample
// folder and shared, read-only, by every instance that holds it:
//
// - the first hold on a folder starts loading it on a thread of its own; every hold taken
//   while that one lasts shares the same load (so instances made together load once) and,
//   once loaded, gets the piano at once;
// - the piano goes when its last hold goes and the last engine playing it is gone. Letting go
//   never waits for a load that is still running: the loading thread finishes on its own and
//   drops what it loaded, and a hold taken after that starts afresh;
// - the pairing of the velocity layers (Touch) is measured on the loading thread and kept
//   with the piano, so an engine built on it finds it measured.
//
// A hold is let go of on the thread that drops it; the audio thread never holds one.
class SharedPiano
{
public:
    using Load = std::function<std::shared_ptr<orevan::Library> (const juce::File& root)>;

    // A hold on the piano loaded from `root` by `load` (which runs only if no hold on that
    // folder exists). Throws the standard library's error if the loading thread cannot start.
    static std::shared_ptr<SharedPiano> acquire (const juce::File& root, const Load& load);
    ~SharedPiano();

    // The loaded piano; null while it loads (or when the load gave nothing).
    std::shared_ptr<orevan::Library> get() const;
    bool isLoaded() const;

    // Waits up to `timeoutMs` (for ever when negative) for the load to finish, then gives
    // the piano; null when the time ran out.
    std::shared_ptr<orevan::Library> wait (int timeoutMs) const;

    // Calls `callback` once the load has finished: at once, on the calling thread, when it
    // has already; otherwise on the loading thread.
    void whenLoaded (std::function<void()> callback);

    // How many folders' pianos are held in the process, and how many loads were ever started:
    // for tests and for the benchmark that counts instances.
    static int getNumHeld();
    static int getNumLoadsStarted();

    // Waits for every loading thread in the process to finish (tools that exit right after).
    static void waitForLoads();

private:
    struct Job;
    SharedPiano() = default;

    juce::String key;
    bool registered = false;
    std::shared_ptr<Job> job;

    JUCE_DECLARE_NON_COPYABLE (SharedPiano)
};

} // namespace tessarel
