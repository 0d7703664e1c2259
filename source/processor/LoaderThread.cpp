#include "processor/LoaderThread.h"

#include <juce_events/juce_events.h>

namespace tessarel
{
namespace
{
    // How soon the completion step looks again while the host renders offline.
    constexpr int retryMilliseconds = 20;
}

LoaderThread::LoaderThread (Completion completion, std::function<bool()> mayInstall, Load loadFunction)
    : onLoaded (std::move (completion)),
      mayInstallNow (std::move (mayInstall)),
      load (std::move (loadFunction)),
      slot (std::make_shared<Slot>())
{
}

LoaderThread::~LoaderThread()
{
    // A completion step still queued on the message thread sees this and does nothing.
    slot->keep.store (false);
    if (thread.joinable())
        thread.join();
}

void LoaderThread::startOnce (const juce::File& root)
{
    if (thread.joinable())
        return;

    thread = std::thread ([this, root, s = slot]
    {
        auto loaded = load (root);
        {
            const std::lock_guard<std::mutex> lock (s->mutex);
            s->library = std::move (loaded);
        }
        s->finished.signal();

        // Hand over to the message thread; this thread never looks at `keep` itself.
        juce::MessageManager::callAsync ([this, s] { complete (this, s); });
    });
}

void LoaderThread::complete (LoaderThread* self, std::shared_ptr<Slot> s)
{
    if (! s->keep.load())
        return;

    std::shared_ptr<orevan::Library> library;
    {
        const std::lock_guard<std::mutex> lock (s->mutex);
        if (s->library == nullptr)
            return;  // a block rendered offline has taken it already

        // While the host renders offline its next block takes the library itself: that block
        // then plays with the piano, where an install from here could land a block too late.
        if (self->mayInstallNow())
            library = std::move (s->library);
    }

    if (library != nullptr)
        self->onLoaded (std::move (library));
    else
        juce::Timer::callAfterDelay (retryMilliseconds, [self, s] { complete (self, s); });
}

std::shared_ptr<orevan::Library> LoaderThread::waitAndTake (int timeoutMs)
{
    if (! thread.joinable() || ! slot->finished.wait (timeoutMs))
        return nullptr;

    const std::lock_guard<std::mutex> lock (slot->mutex);
    return std::move (slot->library);
}

} // namespace tessarel
