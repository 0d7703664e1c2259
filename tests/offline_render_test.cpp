// A host that renders offline (a bounce, a freeze, an export right after a project opens)
// must never get silence for notes it asked for just because the piano was still loading.

#include "testing/SyntheticPiano.h"
#include "processor/TessarelProcessor.h"
#include "sound/SharedPiano.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
using tessarel::TessarelProcessor;

constexpr int blockSize = 4096;

// What the first blocks of a project bring: the first strip's chord and a piano key above.
struct Heard
{
    float peak = 0.0f;
    int chordNotesOut = 0;  // note-ons on the MIDI output
    bool ready = false;
};

Heard playBlock (TessarelProcessor& processor, bool withNotes)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    if (withNotes)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 100), 0);
    }
    processor.processBlock (buffer, midi);

    Heard heard;
    heard.peak = buffer.getMagnitude (0, blockSize);
    for (const auto metadata : midi)
        heard.chordNotesOut += metadata.getMessage().isNoteOn() ? 1 : 0;
    heard.ready = processor.getStatus().engineReady;
    return heard;
}

// A loader that takes a moment, as the real one does, and gives the synthetic piano; or one
// that never finishes until the test lets it.
struct TestLoader
{
    std::shared_ptr<juce::WaitableEvent> release = std::make_shared<juce::WaitableEvent> (true);

    TessarelProcessor::Options options (bool stuck, int offlineWaitMs = 60000) const
    {
        if (! stuck)
            release->signal();
        auto o = TessarelProcessor::Options::loadingFrom (
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessarel-offline-test"));
        o.offlineWaitMs = offlineWaitMs;
        o.load = [gate = release] (const juce::File&)
        {
            juce::Thread::sleep (200);
            gate->wait (-1);
            return tessarel::SyntheticPiano().lasting (2.0).make();
        };
        return o;
    }
};

void prepare (TessarelProcessor& processor, bool offline)
{
    processor.setNonRealtime (offline);
    processor.setPlayConfigDetails (0, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
}

} // namespace

TEST (OfflineRender, TheFirstOfflineBlockWaitsForThePianoAndPlaysEverything)
{
    TestLoader loader;
    TessarelProcessor processor (loader.options (false));
    prepare (processor, true);

    const auto first = playBlock (processor, true);
    EXPECT_TRUE (first.ready);
    EXPECT_GT (first.peak, 0.01f);
    EXPECT_GE (first.chordNotesOut, 3);
}

TEST (OfflineRender, InRealTimeTheFirstBlockIsSilentAndThePianoPlaysOnceReady)
{
    TestLoader loader;
    TessarelProcessor processor (loader.options (false));
    prepare (processor, false);

    const auto first = playBlock (processor, true);
    EXPECT_FALSE (first.ready);
    EXPECT_EQ (first.peak, 0.0f);
    EXPECT_GE (first.chordNotesOut, 3);  // the accompaniment's MIDI never waits for the piano

    ASSERT_TRUE (processor.waitUntilReady (30000));
    EXPECT_GT (playBlock (processor, true).peak, 0.01f);
}

TEST (OfflineRender, AHostThatTurnsToOfflineGetsThePianoInItsNextBlock)
{
    TestLoader loader;
    TessarelProcessor processor (loader.options (false));
    prepare (processor, false);
    EXPECT_EQ (playBlock (processor, false).peak, 0.0f);

    processor.setNonRealtime (true);
    const auto offline = playBlock (processor, true);
    EXPECT_TRUE (offline.ready);
    EXPECT_GT (offline.peak, 0.01f);

    // Back in real time, nothing waits and the piano stays.
    processor.setNonRealtime (false);
    EXPECT_GT (playBlock (processor, true).peak, 0.01f);
}

TEST (OfflineRender, APianoThatNeverArrivesCannotHangTheHost)
{
    TestLoader loader;
    TessarelProcessor processor (loader.options (true, 100));
    // Let the loader go before the processor waits for it on the way out, whatever fails.
    struct Release { juce::WaitableEvent& gate; ~Release() { gate.signal(); } } releaseOnExit { *loader.release };
    prepare (processor, true);

    // The wait runs out: the block comes back as in real time, silent, with its chord sent.
    const auto first = playBlock (processor, true);
    EXPECT_FALSE (first.ready);
    EXPECT_EQ (first.peak, 0.0f);
    EXPECT_GE (first.chordNotesOut, 3);
    EXPECT_FALSE (playBlock (processor, true).ready);

    // When the piano does arrive, the message thread installs it once the host is back in
    // real time.
    loader.release->signal();
    processor.setNonRealtime (false);
    ASSERT_TRUE (processor.waitUntilReady (30000));
    EXPECT_GT (playBlock (processor, true).peak, 0.01f);
}

TEST (OfflineRender, TheWaitForAPianoThatNeverArrivesIsOneBudgetForAllBlocks)
{
    // A quarter of a second in all. Were it a quarter of a second a block, every block of
    // the bounce would wait it out again; as a total, one block (or two, sharing it) waits
    // and the rest come back at once.
    constexpr int budgetMs = 250, blocks = 20;
    TestLoader loader;
    TessarelProcessor processor (loader.options (true, budgetMs));
    struct Release { juce::WaitableEvent& gate; ~Release() { gate.signal(); } } releaseOnExit { *loader.release };
    prepare (processor, true);

    int waited = 0;
    bool firstWaited = false;
    for (int i = 0; i < blocks; ++i)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (playBlock (processor, i == 0).ready);
        // Half the budget: longer than any block that does not wait takes, shorter than a
        // block that waits out a budget of its own.
        const bool blockWaited = juce::Time::getMillisecondCounterHiRes() - started >= budgetMs / 2;
        waited += blockWaited ? 1 : 0;
        if (i == 0)
            firstWaited = blockWaited;
    }
    EXPECT_TRUE (firstWaited);
    EXPECT_LE (waited, 2);
}

TEST (OfflineRender, ABounceStartedWhileTheMessageThreadInstallsThePianoNeverStartsSilent)
{
    // The piano has loaded while the host plays in real time, and the message thread's
    // completion step is on its way to install it; it has to wait for the callback lock,
    // which the host holds while a bounce begins. The bounce's first block must still play
    // with the piano, not find it gone to the message thread.
    TestLoader loader;
    const auto options = loader.options (false);
    TessarelProcessor processor (options);
    prepare (processor, false);
    ASSERT_NE (tessarel::SharedPiano::acquire (options.sampleRoot, options.load)->wait (30000), nullptr);

    juce::WaitableEvent locked;
    Heard first;
    std::thread host ([&]
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        locked.signal();
        // Time for the message thread to reach its install and wait there for this lock.
        juce::Thread::sleep (300);
        processor.setNonRealtime (true);
        first = playBlock (processor, true);
    });
    locked.wait (-1);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000;
    while (! processor.getStatus().engineReady && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    host.join();

    EXPECT_TRUE (first.ready);
    EXPECT_GT (first.peak, 0.01f);
    EXPECT_GE (first.chordNotesOut, 3);
    // The message thread found the piano installed and left the engine alone: the note
    // struck in the bounce's first block still sounds.
    processor.setNonRealtime (false);
    EXPECT_GT (playBlock (processor, false).peak, 0.001f);
}
