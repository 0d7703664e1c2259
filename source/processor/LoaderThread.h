#pragma once

#include "sound/Library.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tessarel
{

// The piano loads on a thread of its own, started once. The finished library goes to the
// message thread, where `onLoaded` installs it. Destroying the loader (on the message thread)
// first tells a completion still queued there to install nothing, then waits for the thread.
class LoaderThread
{
public:
    using Completion = std::function<void (std::shared_ptr<orevan::Library>)>;

    explicit LoaderThread (Completion onLoaded);
    ~LoaderThread();

    // Starts loading from `root` (the folder that holds "piano/") unless it has started already.
    void startOnce (const juce::File& root);
    bool hasStarted() const noexcept { return thread.joinable(); }

private:
    Completion onLoaded;
    std::shared_ptr<std::atomic<bool>> keepLoading;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (LoaderThread)
};

} // namespace tessarel
