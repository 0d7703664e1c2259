/*
 * Keeps one SharedPiano per folder path in a process-wide registry of weak pointers, and loads
 * each new one on a thread of its own. The loaded library and its Touch sit in a Job that the
 * piano and its loading thread share, guarded by the job's mutex. The thread fills the job, marks
 * it done, wakes waiters and then runs the queued listeners. The registry keeps each loading
 * thread together with a flag the thread sets as its last act. Finished threads are joined the
 * next time a hold is taken, and the rest when waitForLoads runs or the registry is destroyed.
 */
#include "sound/SharedPiano.h"

#include "sound/PianoLoader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarel
{

struct SharedPiano::Job
{
    // Guards done, library, touch and listeners; it is mutable so the const getters can lock it.
    mutable std::mutex lock;
    mutable std::condition_variable finished;
    bool done = false;
    std::shared_ptr<orevan::Library> library;
    std::shared_ptr<const Touch> touch;
    std::vector<std::function<void()>> listeners;
};

namespace
{
    // The holds by folder, and the loading threads, each joined once it has finished (or, at
    // the latest, when the process ends).
    struct Registry
    {
        std::mutex lock;
        std::map<juce::String, std::weak_ptr<SharedPiano>> held;
        struct Loading
        {
            std::thread thread;
            std::shared_ptr<std::atomic<bool>> over;
        };
        std::vector<Loading> loading;
        int loadsStarted = 0;

        // Under `lock`.
        void joinFinished()
        {
            // Only threads that have set their flag are joined, so this never waits for a load
            // still in progress. The flag is set after the listeners have run, leaving the join
            // little to wait for.
            for (auto it = loading.begin(); it != loading.end();)
            {
                if (it->over->load())
                {
                    it->thread.join();
                    it = loading.erase (it);
                }
                else
                    ++it;
            }
        }

        ~Registry() { joinAll(); }

        void joinAll()
        {
            std::vector<Loading> all;
            {
                const std::lock_guard<std::mutex> guard (lock);
                // The list is taken out under the lock and joined after the lock is released, so
                // holds can be taken or dropped while loads finish. Threads started after the swap
                // are not joined by this call.
                all.swap (loading);
            }
            for (auto& item : all)
                item.thread.join();
        }
    };

    Registry& registry()
    {
        static Registry instance;
        return instance;
    }

    std::shared_ptr<const Touch> touchOf (const orevan::Library& library)
    {
        Touch::Layers layers {};
        for (size_t i = 0; i < layers.size(); ++i)
            layers[i] = library.findSet (pianoSetNames[i]);
        return Touch::of (layers);
    }
}

std::shared_ptr<SharedPiano> SharedPiano::acquire (const juce::File& root, const Load& load)
{
    auto& r = registry();
    const auto key = root.getFullPathName();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.joinFinished();

    // operator[] inserts an empty weak pointer for a new folder, so lock() yields null and a fresh
    // piano is made below.
    auto& entry = r.held[key];
    if (auto existing = entry.lock())
        return existing;

    // Plain new is used because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<SharedPiano> piano (new SharedPiano());
    piano->job = std::make_shared<Job>();

    auto over = std::make_shared<std::atomic<bool>> (false);
    // The thread captures the job, not the piano, so dropping every hold never waits for the load.
    std::thread thread ([job = piano->job, load, root, over]
    {
        auto library = load (root);
        auto touch = library != nullptr ? touchOf (*library) : nullptr;
        std::vector<std::function<void()>> listeners;
        {
            const std::lock_guard<std::mutex> jobGuard (job->lock);
            job->library = std::move (library);
            job->touch = std::move (touch);
            job->done = true;
            listeners.swap (job->listeners);
        }
        // Listeners are swapped out under the lock and called after it is released; a listener
        // that called get or isLoaded would otherwise deadlock on the job's mutex.
        job->finished.notify_all();
        for (auto& listener : listeners)
            listener();
        listeners.clear();
        over->store (true);
        // `job` goes with this thread; if every hold has gone, the piano goes here too.
    });
    r.loading.push_back ({ std::move (thread), std::move (over) });
    ++r.loadsStarted;
    piano->key = key;
    // Set only once the thread has started. If std::thread throws, the half-made piano is
    // destroyed with registered false, and its destructor leaves the registry alone.
    piano->registered = true;
    entry = piano;
    return piano;
}

SharedPiano::~SharedPiano()
{
    if (! registered)
        return;  // its loading thread never started
    auto& r = registry();
    // By the time this runs the last shared_ptr has gone, so the map's own entry reads as expired;
    // only then is it erased.
    const std::lock_guard<std::mutex> guard (r.lock);
    // A hold taken on the same folder since this one expired is another piano: left alone.
    if (const auto it = r.held.find (key); it != r.held.end() && it->second.expired())
        r.held.erase (it);
}

std::shared_ptr<orevan::Library> SharedPiano::get() const
{
    const std::lock_guard<std::mutex> guard (job->lock);
    return job->library;
}

bool SharedPiano::isLoaded() const
{
    const std::lock_guard<std::mutex> guard (job->lock);
    return job->done;
}

std::shared_ptr<orevan::Library> SharedPiano::wait (int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (job->lock);
    // A zero timeout checks done once and returns at once, and the predicate guards against
    // spurious wake-ups.
    const auto isDone = [this] { return job->done; };
    if (timeoutMs < 0)
        job->finished.wait (guard, isDone);
    else if (! job->finished.wait_for (guard, std::chrono::milliseconds (timeoutMs), isDone))
        return nullptr;
    return job->library;
}

void SharedPiano::whenLoaded (std::function<void()> callback)
{
    {
        const std::lock_guard<std::mutex> guard (job->lock);
        // Checked under the lock that the loading thread takes to set done. A callback is
        // therefore either queued before the thread swaps the list out or run here after the lock
        // is released, and never lost.
        if (! job->done)
        {
            job->listeners.push_back (std::move (callback));
            return;
        }
    }
    callback();
}

int SharedPiano::getNumHeld()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    int count = 0;
    for (const auto& [key, hold] : r.held)
        count += hold.expired() ? 0 : 1;
    return count;
}

int SharedPiano::getNumLoadsStarted()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    return r.loadsStarted;
}

void SharedPiano::waitForLoads()
{
    registry().joinAll();
}

} // namespace tessarel
