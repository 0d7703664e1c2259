#include "processor/LoaderThread.h"

#include "sound/PianoLoader.h"

#include <juce_events/juce_events.h>

namespace tessarel
{

LoaderThread::LoaderThread (Completion completion)
    : onLoaded (std::move (completion)), keepLoading (std::make_shared<std::atomic<bool>> (true))
{
}

LoaderThread::~LoaderThread()
{
    // A completion step still queued on the message thread sees this and installs nothing.
    keepLoading->store (false);
    if (thread.joinable())
        thread.join();
}

void LoaderThread::startOnce (const juce::File& root)
{
    if (thread.joinable())
        return;

    thread = std::thread ([this, root]
    {
        auto loaded = loadPianoLibrary (root);

        // Hand the library to the message thread; this thread never looks at keepLoading itself.
        juce::MessageManager::callAsync ([this, loaded, keep = keepLoading]
        {
            if (keep->load())
                onLoaded (loaded);
        });
    });
}

} // namespace tessarel
