// The instrument as hosts actually drive it: audio on its own thread while the message
// thread automates parameters, state restored from a background thread in the middle of
// playing, new sample rates without releaseResources in between, blocks larger than
// announced, plug-ins loaded, played and closed again and again (and closed while the
// piano is still loading). These are also the tests the thread sanitizer build runs.

#include "ProcessorHarness.h"
#include "common/Exact.h"
#include "sound/PianoLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace tessarel;
using namespace tessarel::testing;

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

// Calls processBlock from a thread of its own, under the processor's callback lock as the
// framework's audio player does, with keys and strips pressed and released as it goes.
class AudioThread
{
public:
    AudioThread (TessarelProcessor& p, int blockSize, long maxBlocks = -1)
        : processor (p), size (blockSize), limit (maxBlocks), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        keepRunning = false;
        if (thread.joinable())
            thread.join();
    }

    void waitUntilDone()
    {
        if (thread.joinable())
            thread.join();
    }

    long blocks() const { return done.load(); }
    long nonFinite() const { return nonFiniteSamples.load(); }
    bool heardSomething() const { return loudest.load() > 0.0f; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, size);
        juce::MidiBuffer midi;
        for (long b = 0; keepRunning && (limit < 0 || b < limit); ++b)
        {
            midi.clear();
            const uint8_t strip = (uint8_t) (b % 32 < 16 ? 48 : 55);
            if (b % 16 == 0)
            {
                const uint8_t on[] { 0x90, strip, 100 }, piano[] { 0x90, (uint8_t) (62 + b % 24), 90 };
                midi.addEvent (on, 3, 0);
                midi.addEvent (piano, 3, size / 2);
            }
            if (b % 16 == 12)
            {
                const uint8_t off[] { 0x80, strip, 0 };
                midi.addEvent (off, 3, 1);
            }
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            float peak = 0.0f;
            long bad = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    bad += std::isfinite (v) ? 0 : 1;
                    peak = std::max (peak, std::abs (v));
                }
            nonFiniteSamples += bad;
            if (peak > loudest.load())
                loudest = peak;
            ++done;
        }
    }

    TessarelProcessor& processor;
    const int size;
    const long limit;
    std::atomic<bool> keepRunning { true };
    std::atomic<long> done { 0 }, nonFiniteSamples { 0 };
    std::atomic<float> loudest { 0.0f };
    std::thread thread;
};

juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> values)
{
    ProcessorHarness h;
    for (const auto& [id, value] : values)
        h.set (id, value);
    juce::MemoryBlock block;
    h.processor.getStateInformation (block);
    return block;
}

// Built once: libraries never change after they are made.
const std::shared_ptr<orevan::Library>& piano()
{
    static const auto library = SyntheticPiano().make();
    return library;
}

struct Scratch
{
    Scratch() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tessarel-host", "", false))
    {
        folder.createDirectory();
    }
    ~Scratch() { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace

//==============================================================================
TEST (HostRobustness, StateRestoredFromABackgroundThreadWhileProcessing)
{
    const auto first = stateWith ({ { "key", 7 }, { "voicing", 2 }, { "volume", 0.3f }, { "pattern", 1 }, { "minor", 1 } });
    const auto second = stateWith ({ { "key", 2 }, { "voicing", 1 }, { "volume", 0.9f }, { "pattern", 5 }, { "humanize", 0 } });

    ProcessorHarness h (48000.0, 256);
    h.processor.installLibrary (piano());
    h.processor.prepareToPlay (48000.0, 256);
    AudioThread audio (h.processor, 256);

    std::atomic<bool> restoring { true };
    std::thread host ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            const auto& state = (i % 2 == 0) ? first : second;
            h.processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        restoring = false;
    });

    // The message thread goes on with its timers meanwhile, as in a real session.
    EXPECT_TRUE (pumpUntil ([&] { return ! restoring.load() && audio.blocks() >= 500; }, 120000));
    host.join();
    audio.stop();

    EXPECT_GE (audio.blocks(), 500);
    EXPECT_EQ (audio.nonFinite(), 0);
    EXPECT_EQ (h.get ("key"), 2.0f);
    EXPECT_EQ (h.get ("voicing"), 1.0f);
    EXPECT_FLOAT_EQ (h.get ("volume"), 0.9f);
    EXPECT_EQ (h.get ("pattern"), 5.0f);
    EXPECT_EQ (h.get ("minor"), 0.0f);
}

TEST (HostRobustness, ParametersAutomatedFromTheMessageThreadWhile500BlocksRun)
{
    ProcessorHarness h (44100.0, 128);
    h.processor.installLibrary (piano());
    h.processor.prepareToPlay (44100.0, 128);
    AudioThread audio (h.processor, 128);

    // Every parameter swept through its range inside host gestures, twenty times over, while
    // the audio thread plays on, until it has played at least 500 blocks: a fast engine on a
    // busy machine must not finish its blocks before the sweeps have begun.
    int sweep = 0;
    while (audio.blocks() < 500 || sweep < 20)
    {
        for (auto* param : h.processor.getParameters())
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost ((float) ((sweep * 7 + param->getParameterIndex() * 3) % 20) / 19.0f);
            param->endChangeGesture();
        }
        ++sweep;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    audio.stop();

    EXPECT_GE (audio.blocks(), 500);
    EXPECT_EQ (audio.nonFinite(), 0);

    // The last values set are the ones the next block hands the engine.
    for (auto* param : h.processor.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());
    h.set ("volume", 0.5f);
    h.set ("tone", 0.25f);
    h.block (128);
    ASSERT_NE (h.processor.getEngine(), nullptr);
    const auto& output = h.processor.getEngine()->getOutput();
    EXPECT_FLOAT_EQ (output.getVolumeTarget(), 0.5f * InstrumentPreset::grand().outputGain);
    EXPECT_FLOAT_EQ (output.getToneTarget(), 0.25f);
}

// Hosts move between sample rates without calling releaseResources in between; every
// rate must then be the one the steps and the voices follow.
TEST (HostRobustness, NewSampleRatesWithoutReleaseResourcesKeepStepsInTime)
{
    ProcessorHarness h (44100.0, 512);
    h.processor.installLibrary (piano());
    h.set ("humanize", 0);
    h.set ("style", 2);
    h.set ("pattern", 3);  // Praise: a chord hit on each of 16 steps

    for (const double rate : { 44100.0, 96000.0, 22050.0, 192000.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const int block = rate > 100000.0 ? 4096 : 333;
        h.prepare (rate, block);
        ASSERT_NE (h.processor.getEngine(), nullptr);
        EXPECT_EQ (h.processor.getEngine()->getSampleRate(), rate);

        h.events.clear();
        const auto origin = h.position();
        const auto stepSamples = (int64_t) (rate / 8.0);  // a sixteenth at 120 bpm
        h.play (4 * stepSamples, block, { { 0, noteOn (48) } });
        h.play (block, block, { { 0, noteOff (48) } });

        std::vector<int64_t> onsets;
        for (const auto& e : h.noteOns())
            if (e.note() == 60)
                onsets.push_back (e.sample - origin);
        ASSERT_EQ (onsets.size(), 4u);
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR ((double) onsets[i], (double) i * rate / 8.0, 1.0) << i;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < h.lastBlock().getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (h.lastBlock().getSample (ch, i)));
    }
}

// Announced 256, handed 20000: every sample is still rendered, and a note lands on the
// sample it was sent for, far past the prepared size and the engine's buffers.
TEST (HostRobustness, BlockLargerThanThePreparedSizeIsRenderedWholeAndOnTime)
{
    for (const int at : { 300, 9000, 15000, 19800 })
    {
        SCOPED_TRACE (at);
        ProcessorHarness h (48000.0, 256);
        h.processor.installLibrary (piano());
        h.set ("reverb", 0);
        h.block (256);
        h.block (20000, { { at, noteOn (70, 120) } });

        const auto& out = h.lastBlock();
        int first = -1;
        for (int i = 0; i < out.getNumSamples() && first < 0; ++i)
            if (! exactlyEqual (out.getSample (0, i), 0.0f) || ! exactlyEqual (out.getSample (1, i), 0.0f))
                first = i;
        ASSERT_GE (first, 0) << "the note never sounded";
        EXPECT_GE (first, at);
        EXPECT_LT (first, at + 100);
        ASSERT_NE (h.processor.getEngine(), nullptr);
        EXPECT_EQ (h.processor.getEngine()->countActiveVoices(), 1);
    }
}

// The plug-in opened, played and closed again and again with the real loader, now and
// then closed while the piano is still loading; every library made is let go.
TEST (HostRobustness, LoadPlayAndCloseCycles)
{
    const Scratch scratch;
    if (getEmbeddedPianoFiles().empty())
        GTEST_SKIP() << "built without the piano recordings";
    ASSERT_TRUE (writeQuickPiano (scratch.folder));
    const int librariesBefore = orevan::Library::getNumLiveLibraries();

    for (int cycle = 0; cycle < 8; ++cycle)
    {
        SCOPED_TRACE (cycle);
        const bool closeWhileLoading = cycle % 3 == 2;
        TessarelProcessor::Options options;
        options.sampleRoot = scratch.folder;
        auto processor = std::make_unique<TessarelProcessor> (options);
        processor->setPlayConfigDetails (0, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        {
            AudioThread audio (*processor, 256);
            if (! closeWhileLoading)
            {
                ASSERT_TRUE (processor->waitUntilReady (120000));
                processor->pushStripEvent (5, 0, true);
                const long target = audio.blocks() + 64;
                ASSERT_TRUE (pumpUntil ([&] { return audio.blocks() >= target; }, 120000));
                processor->pushStripEvent (5, 0, false);
                audio.stop();
                EXPECT_TRUE (audio.heardSomething());
            }
            audio.stop();
            EXPECT_EQ (audio.nonFinite(), 0);
        }
        processor.reset();  // a load still at work is not waited for: it ends on its own
    }

    // A completion step still queued for a closed processor installs nothing, and a load
    // that nobody holds any more lets its library go when it ends.
    EXPECT_TRUE (pumpUntil ([&] { return orevan::Library::getNumLiveLibraries() == librariesBefore; }, 20000));
}
