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
    // A completion step still queued on the message thread sees this and does nothing. The
    // hold on the piano goes with this object; a load still running finishes on its own.
    slot->keep.store (false);
}

void LoaderThread::startOnce (const juce::File& root)
{
    if (piano != nullptr)
        return;

    piano = SharedPiano::acquire (root, load);
    // On the loading thread when the piano arrives, or here at once when it is there already:
    // either way the message thread installs it. A load that outlives this instance posts
    // nothing: the message loop may be going away with the last instance.
    piano->whenLoaded ([this, s = slot]
    {
        if (s->keep.load())
            juce::MessageManager::callAsync ([this, s] { complete (this, s); });
    });
}

void LoaderThread::complete (LoaderThread* self, std::shared_ptr<Slot> s)
{
    if (! s->keep.load())
        return;

    auto library = self->piano->get();
    if (library == nullptr)
        return;  // the load gave nothing: the instrument stays silent

    // While the host renders offline its next block installs the piano itself: that block
    // then plays with the piano, where an install from here could land a block too late.
    if (self->mayInstallNow())
        self->onLoaded (std::move (library));
    else
        juce::Timer::callAfterDelay (retryMilliseconds, [self, s] { complete (self, s); });
}

std::shared_ptr<orevan::Library> LoaderThread::waitFor (int timeoutMs) const
{
    if (piano == nullptr)
        return nullptr;
    return piano->wait (timeoutMs);
}

} // namespace tessarel
