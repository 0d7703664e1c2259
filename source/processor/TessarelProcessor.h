#pragma once

#include "harmony/Chords.h"
#include "instrument/InstrumentCore.h"
#include "processor/LoaderThread.h"
#include "processor/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tessarel
{

// The plug-in: adapts the framework to the instrument core. It declares the buses and the
// parameters, reads the parameters into one snapshot and the play head into one transport
// value per block, keeps the state, starts the piano's loader and installs what it loads,
// and makes the window (in the plug-in's entry file, which alone knows the editor).
class TessarelProcessor final : public juce::AudioProcessor
{
public:
    struct Options
    {
        // Folder that holds "piano/"; empty means the user's application data folder /
        // "Quorrin" / "Orevan Tessarel".
        juce::File sampleRoot;
        // Whether the first prepareToPlay starts the background loader.
        bool loadSamples = true;
        // What the loader runs; empty means the compiled-in piano (tests give their own).
        LoaderThread::Load load;
        // How long, in all, blocks rendered offline may wait for the piano to finish loading.
        int offlineWaitMs = 60000;

        // A processor that never loads the piano: for pictures, tests and benchmarks, which
        // install an engine themselves or need none.
        // The piano loaded from below `root` instead of the user's application data folder.
        static Options loadingFrom (const juce::File& root)
        {
            Options options;
            options.sampleRoot = root;
            return options;
        }

        static Options withoutSamples()
        {
            Options options;
            options.loadSamples = false;
            return options;
        }
    };

    TessarelProcessor();
    explicit TessarelProcessor (Options options);
    ~TessarelProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Orevan Tessarel"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override { core.requestPanic(); }
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Concert Grand"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // Noted in an atomic too: the message thread's completion step asks it while the host
    // may change it from another thread.
    void setNonRealtime (bool offline) noexcept override;

    //==============================================================================
    // The window's side (message thread). Returns false when the event was dropped: the
    // queue was full, or the strip (0..7) or variant (0..7) does not exist.
    bool pushStripEvent (int strip, int variant, bool pressed) { return core.pushStripEvent (strip, variant, pressed); }
    bool pushPianoKey (int note, bool pressed) { return core.pushPianoKey (note, pressed); }
    // The window's intro, fill and ending buttons.
    void requestSection (Section section) noexcept { core.requestSection (section); }

    // What the window shows of the playing instrument, read afresh at every tick.
    InstrumentStatus getStatus() const noexcept { return core.getStatus(); }
    StatusBoard& statusBoard() noexcept { return core.statusBoard(); }

    //==============================================================================
    // Installs a loaded library and a sound engine built on it, under the callback lock:
    // the loader's completion step, and the tests' way to play with a library of their own.
    void installLibrary (std::shared_ptr<orevan::Library> newLibrary);
    // The same, unless an engine is installed already (the loaded piano's way in).
    void installFirstLibrary (std::shared_ptr<orevan::Library> newLibrary);

    // Waits on the message thread until the loader has finished and its completion step has
    // run (for tools and tests that need the piano before the first block).
    bool waitUntilReady (int timeoutMs);

    void setEngineEventListener (EngineEventListener* listener) noexcept { core.setEngineEventListener (listener); }

    // The most recent take of everything the engine played (message thread). The audio
    // thread hands its events over through a lock-free queue, which a timer empties every
    // tenth of a second; this empties it first, so the take is complete up to the last block.
    const CaptureTake& currentTake() { return core.currentTake(); }
    // How many played events the take's queue ever had to let go of; none, unless the
    // message thread stalled for many seconds under a dense stream.
    int64_t lostCaptureEvents() const noexcept { return core.lostCaptureEvents(); }

    const orevan::Library& getLibrary() const noexcept { return core.getLibrary(); }
    SoundEngine* getEngine() noexcept { return core.getEngine(); }
    juce::File getSampleRoot() const;
    const Performer& getPerformer() const noexcept { return core.getPerformer(); }
    const StepClock& getClock() const noexcept { return core.getClock(); }
    const Arranger& getArranger() const noexcept { return core.getArranger(); }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    static constexpr int stripQueueSize = InstrumentCore::stripQueueSize;

private:
    void waitForPianoOffline();
    void install (std::shared_ptr<orevan::Library> newLibrary, bool replacing);

    Options options;
    ParameterValues params;
    InstrumentCore core;
    LoaderThread loader;
    static constexpr int captureWaitMs = 250;  // a few of the take collector's ticks
    int offlineWaitLeftMs = 0;  // audio thread: what is left of options.offlineWaitMs
    std::atomic<bool> renderingOffline { false };

    struct TakeCollector final : juce::Timer
    {
        explicit TakeCollector (InstrumentCore& c) : core (c) {}
        void timerCallback() override { core.currentTake(); }
        InstrumentCore& core;
    };
    TakeCollector takeCollector { core };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessarelProcessor)
};

} // namespace tessarel
