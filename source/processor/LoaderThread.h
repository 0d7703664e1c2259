#pragma once

#include "sound/Library.h"
#include "sound/SharedPiano.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tessarel
{

// One instance's side of the piano's loading. The piano itself is the process's shared one
// (SharedPiano): the first instance to start loads it in the background, the others share
// that load or, once it is done, the loaded piano. When it is there, a completion step on the
// message thread asks `mayInstallNow` and installs it through `onLoaded`; a block that the
// host renders offline may instead wait for it (`waitFor`) and install it itself. Both may
// try: the instance installs the first and ignores the second. Destroying the loader (on the
// message thread) tells a completion step still queued there to do nothing and lets go of
// its hold on the piano without waiting for a load that is still running.
class LoaderThread
{
public:
    using Load = SharedPiano::Load;
    using Completion = std::function<void (std::shared_ptr<orevan::Library>)>;

    // `mayInstallNow` is asked on the message thread before the completion step installs the
    // piano; while it says no, the step looks again a little later.
    LoaderThread (Completion onLoaded, std::function<bool()> mayInstallNow, Load load);
    ~LoaderThread();

    // Starts loading from `root` (the folder that holds "piano/"), or joins the load of
    // another instance on the same folder, unless this has started already.
    void startOnce (const juce::File& root);
    bool hasStarted() const noexcept { return piano != nullptr; }

    // Waits up to `timeoutMs` for the piano to be loaded and gives it; nothing when the time
    // ran out or the load gave nothing. The piano stays where it is for anyone else who asks.
    std::shared_ptr<orevan::Library> waitFor (int timeoutMs) const;

private:
    // What a completion step queued on the message thread shares with its loader; the step
    // keeps it alive even after the loader has gone.
    struct Slot
    {
        std::atomic<bool> keep { true };
    };

    // The completion step, on the message thread; `self` is touched only while `keep` holds.
    static void complete (LoaderThread* self, std::shared_ptr<Slot> slot);

    Completion onLoaded;
    std::function<bool()> mayInstallNow;
    Load load;
    std::shared_ptr<Slot> slot;
    std::shared_ptr<SharedPiano> piano;

    JUCE_DECLARE_NON_COPYABLE (LoaderThread)
};

} // namespace tessarel
