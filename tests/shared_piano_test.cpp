// Several instances of the instrument in one process, as the tracks of a song: they play one
// piano, loaded once, and none of them can make another wait, leak or fall silent.

#include "processor/TessarelProcessor.h"
#include "sound/SharedPiano.h"
#include "testing/SyntheticPiano.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using tessarel::SharedPiano;
using tessarel::TessarelProcessor;

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// A folder of its own and a loader that gives a small piano once the test lets it; it
// counts its loads. A watchdog opens the gate after a while whatever happens, so a test that
// would otherwise hang fails instead, and says so.
struct GatedPiano
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessarel-shared", "", false);
    std::shared_ptr<juce::WaitableEvent> gate = std::make_shared<juce::WaitableEvent> (true);
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>> (0);
    std::shared_ptr<std::atomic<bool>> forced = std::make_shared<std::atomic<bool>> (false);

    GatedPiano() { root.createDirectory(); }
    ~GatedPiano()
    {
        gate->signal();
        root.deleteRecursively();
    }

    TessarelProcessor::Options options() const
    {
        auto o = TessarelProcessor::Options::loadingFrom (root);
        o.offlineWaitMs = 20000;
        o.load = [gate = gate, loads = loads, forced = forced] (const juce::File&)
        {
            ++*loads;
            if (! gate->wait (20000))
            {
                forced->store (true);
                gate->signal();
            }
            return tessarel::SyntheticPiano().lasting (1.0).make();
        };
        return o;
    }

    void open() const { gate->signal(); }
    bool wasForcedOpen() const { return forced->load(); }
};

std::unique_ptr<TessarelProcessor> makeInstance (const GatedPiano& piano, double rate = 48000.0, int block = 512)
{
    auto instance = std::make_unique<TessarelProcessor> (piano.options());
    instance->setPlayConfigDetails (0, 2, rate, block);
    instance->prepareToPlay (rate, block);
    return instance;
}

// The peak of one block with a key struck at its start.
float strike (TessarelProcessor& instance, int note = 60, int block = 512)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    instance.processBlock (buffer, midi);
    return buffer.getMagnitude (0, block);
}

float silentBlock (TessarelProcessor& instance, int block = 512)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    return buffer.getMagnitude (0, block);
}

} // namespace

TEST (SharedPiano, InstancesOnOneFolderLoadItOnceAndPlayTheSamePiano)
{
    GatedPiano piano;
    auto first = makeInstance (piano);
    // Made while the first one loads: it joins that load.
    auto second = makeInstance (piano);
    EXPECT_FALSE (first->getStatus().engineReady);
    EXPECT_FALSE (second->getStatus().engineReady);

    piano.open();
    ASSERT_TRUE (first->waitUntilReady (10000));
    ASSERT_TRUE (second->waitUntilReady (10000));
    EXPECT_EQ (piano.loads->load(), 1);
    EXPECT_EQ (&first->getLibrary(), &second->getLibrary());

    // Made once the piano is there: it gets it without loading, at another sample rate.
    auto third = makeInstance (piano, 44100.0, 256);
    ASSERT_TRUE (third->waitUntilReady (10000));
    EXPECT_EQ (piano.loads->load(), 1);
    EXPECT_EQ (&third->getLibrary(), &first->getLibrary());
    ASSERT_NE (third->getEngine(), nullptr);
    EXPECT_EQ (third->getEngine()->getSampleRate(), 44100.0);
    EXPECT_EQ (first->getEngine()->getSampleRate(), 48000.0);

    EXPECT_GT (strike (*first), 0.001f);
    EXPECT_GT (strike (*third, 60, 256), 0.001f);
    EXPECT_FALSE (piano.wasForcedOpen());
}

TEST (SharedPiano, AnotherFolderIsAnotherPiano)
{
    GatedPiano here, there;
    here.open();
    there.open();
    auto a = makeInstance (here);
    auto b = makeInstance (there);
    ASSERT_TRUE (a->waitUntilReady (10000));
    ASSERT_TRUE (b->waitUntilReady (10000));
    EXPECT_EQ (here.loads->load(), 1);
    EXPECT_EQ (there.loads->load(), 1);
    EXPECT_NE (&a->getLibrary(), &b->getLibrary());
}

TEST (SharedPiano, DestroyingAnInstanceWhileThePianoLoadsWaitsForNothing)
{
    GatedPiano piano;
    const int librariesBefore = orevan::Library::getNumLiveLibraries();
    auto staying = makeInstance (piano);
    auto leaving = makeInstance (piano);

    // The load is held at its gate: were the destructor to wait for it, only the watchdog
    // would let it return.
    leaving.reset();
    EXPECT_FALSE (piano.wasForcedOpen());
    EXPECT_TRUE (pumpUntil ([&] { return piano.loads->load() >= 1; }, 10000));
    EXPECT_EQ (piano.loads->load(), 1);

    piano.open();
    ASSERT_TRUE (staying->waitUntilReady (10000));
    EXPECT_GT (strike (*staying), 0.001f);
    staying.reset();

    // With every instance gone, the piano goes too (the completion step queued for the one
    // that left does nothing).
    EXPECT_TRUE (pumpUntil ([&] { return orevan::Library::getNumLiveLibraries() == librariesBefore; }, 10000));
    EXPECT_EQ (SharedPiano::getNumHeld(), 0);
}

TEST (SharedPiano, WhenEveryInstanceLeavesDuringTheLoadThePianoIsDroppedAndTheNextOneLoadsAfresh)
{
    GatedPiano piano;
    const int librariesBefore = orevan::Library::getNumLiveLibraries();
    auto a = makeInstance (piano);
    auto b = makeInstance (piano);
    ASSERT_TRUE (pumpUntil ([&] { return piano.loads->load() >= 1; }, 10000));
    a.reset();
    b.reset();
    EXPECT_EQ (piano.loads->load(), 1);
    EXPECT_EQ (SharedPiano::getNumHeld(), 0);

    // Nobody holds the folder now: a new instance starts a load of its own rather than
    // waiting on the abandoned one.
    auto late = makeInstance (piano);
    EXPECT_TRUE (pumpUntil ([&] { return piano.loads->load() == 2; }, 10000));

    piano.open();
    ASSERT_TRUE (late->waitUntilReady (10000));
    late.reset();
    // Both loads end, and what they made is let go of: nothing is left behind.
    EXPECT_TRUE (pumpUntil ([&] { return orevan::Library::getNumLiveLibraries() == librariesBefore; }, 10000));
    EXPECT_EQ (piano.loads->load(), 2);
    EXPECT_FALSE (piano.wasForcedOpen());
}

TEST (SharedPiano, InstancesOfferedThePianoFromSeveralThreadsAtOnceLoadItOnce)
{
    GatedPiano piano;
    piano.open();
    const auto first = SharedPiano::acquire (piano.root, piano.options().load);
    std::vector<std::shared_ptr<SharedPiano>> holds (8);
    {
        std::vector<std::thread> threads;
        for (auto& hold : holds)
            threads.emplace_back ([&hold, &piano] { hold = SharedPiano::acquire (piano.root, piano.options().load); });
        for (auto& thread : threads)
            thread.join();
    }
    const auto library = first->wait (10000);
    ASSERT_NE (library, nullptr);
    for (const auto& hold : holds)
        EXPECT_EQ (hold->wait (10000), library);
    EXPECT_EQ (piano.loads->load(), 1);
}

TEST (SharedPiano, AStuckLoadStillCannotHangABounceOrTheInstancesAroundIt)
{
    GatedPiano piano;
    auto playing = makeInstance (piano);
    auto bouncing = std::make_unique<TessarelProcessor> ([&]
    {
        auto o = piano.options();
        o.offlineWaitMs = 150;
        return o;
    }());
    bouncing->setNonRealtime (true);
    bouncing->setPlayConfigDetails (0, 2, 48000.0, 512);
    bouncing->prepareToPlay (48000.0, 512);

    // The bounce waits its budget once, then plays on silent; the other instance never waits.
    EXPECT_EQ (strike (*bouncing), 0.0f);
    EXPECT_EQ (silentBlock (*bouncing), 0.0f);
    EXPECT_EQ (strike (*playing), 0.0f);
    bouncing.reset();
    EXPECT_FALSE (piano.wasForcedOpen());

    piano.open();
    ASSERT_TRUE (playing->waitUntilReady (10000));
    EXPECT_GT (strike (*playing), 0.001f);
}
