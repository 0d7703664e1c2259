#pragma once

#include "sound/Library.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tessarel
{

// The piano loads on a thread of its own, started once. The finished library waits in a slot
// until one of two takers installs it: the message thread, where a completion step asks
// `mayInstallNow` and installs it through `onLoaded`, or a block that the host renders offline,
// which may wait for the library and take it itself (`waitAndTake`). Whoever takes it first
// installs it; the other finds the slot empty. Destroying the loader (on the message thread)
// first tells a completion step still queued there to do nothing, then waits for the thread.
class LoaderThread
{
public:
    using Load = std::function<std::shared_ptr<orevan::Library> (const juce::File& root)>;
    using Completion = std::function<void (std::shared_ptr<orevan::Library>)>;

    // `mayInstallNow` is asked on the message thread before the completion step takes the
    // library; while it says no, the step looks again a little later.
    LoaderThread (Completion onLoaded, std::function<bool()> mayInstallNow, Load load);
    ~LoaderThread();

    // Starts loading from `root` (the folder that holds "piano/") unless it has started already.
    void startOnce (const juce::File& root);
    bool hasStarted() const noexcept { return thread.joinable(); }

    // Waits up to `timeoutMs` for the loading to finish, then takes the library unless the
    // message thread has taken it already. Nothing when the time ran out or it was taken.
    std::shared_ptr<orevan::Library> waitAndTake (int timeoutMs);

private:
    // What the loader thread, the message thread's completion step and the offline audio
    // thread share; the completion step keeps it alive even after the loader has gone.
    struct Slot
    {
        std::mutex mutex;
        std::shared_ptr<orevan::Library> library;
        juce::WaitableEvent finished { true };  // stays signalled once set
        std::atomic<bool> keep { true };
    };

    // The completion step, on the message thread; `self` is touched only while `keep` holds.
    static void complete (LoaderThread* self, std::shared_ptr<Slot> slot);

    Completion onLoaded;
    std::function<bool()> mayInstallNow;
    Load load;
    std::shared_ptr<Slot> slot;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (LoaderThread)
};

} // namespace tessarel
