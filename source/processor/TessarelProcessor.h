#pragma once

#include "harmony/Chords.h"
#include "harmony/Performer.h"
#include "harmony/StepClock.h"
#include "harmony/StyleTable.h"
#include "harmony/Voicing.h"
#include "processor/Capture.h"
#include "processor/EngineEvents.h"
#include "processor/InstrumentStatus.h"
#include "processor/Parameters.h"
#include "sound/Library.h"
#include "sound/SoundEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace tessarel
{

// A strip press or release from the editor, one slot of the strip queue.
struct StripEvent
{
    int strip = 0;
    int variant = 0;   // 0 chord and bass, 1 bass only, 2..7 single chord tone
    bool pressed = false;
};

// Sees every block's engine event list, on the audio thread, after the block has been
// built and before it is discarded. The command-line renderer and the tests use it to
// record what the sound engine is asked to play; it must not allocate or block.
class EngineEventListener
{
public:
    virtual ~EngineEventListener() = default;
    virtual void engineEventsForBlock (const juce::MidiBuffer& events, int numSamples) = 0;
};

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

        // A processor that never loads the piano: for pictures, tests and benchmarks, which
        // install an engine themselves or need none.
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
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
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

    //==============================================================================
    // Editor side (message thread). Returns false when the event was dropped: the queue
    // was full, or the strip (0..7) or variant (0..7) does not exist.
    bool pushStripEvent (int strip, int variant, bool pressed);

    // The harmony of the current key and mode, for the strips' labels and for playing.
    ChordTones stripChordTones (int strip) const;
    juce::StringArray stripNumerals() const;
    juce::StringArray stripChordNames() const;
    ToneCells stripToneCells (int strip) const;
    Key currentKey() const;

    // Voices the strip's chord with voice leading from the last chord (audio thread).
    VoicedChord voiceChord (int strip);

    //==============================================================================
    // Installs a loaded library and a sound engine built on it, under the callback lock:
    // the loader's completion step, and the tests' way to play with a library of their own.
    void installLibrary (std::shared_ptr<orevan::Library> newLibrary);

    // Waits on the message thread until the loader has finished and its completion step has
    // run (for tools and tests that need the piano before the first block).
    bool waitUntilReady (int timeoutMs);

    void setEngineEventListener (EngineEventListener* listener) noexcept { engineEventListener = listener; }

    // The most recent take of everything the engine played (message thread). The audio
    // thread hands its events over through a lock-free queue, which a timer empties every
    // tenth of a second; this empties it first, so the take is complete up to the last block.
    const CaptureTake& currentTake();

    const orevan::Library& getLibrary() const noexcept { return *library; }
    SoundEngine* getEngine() noexcept { return engine.get(); }
    juce::File getSampleRoot() const;
    const Performer& getPerformer() const noexcept { return performer; }
    const StepClock& getClock() const noexcept { return clock; }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    // What the window shows of the playing instrument, read afresh at every tick.
    InstrumentStatus getStatus() const noexcept { return status.read(); }
    StatusBoard& statusBoard() noexcept { return status; }

    static constexpr int stripQueueSize = 256;

private:
    // What one block's phases share: where the instrument's own events go, the strip
    // context, the pattern and the clock's view of the block, and how far the clock has run.
    struct BlockPlan
    {
        EngineMidiSink& sink;
        StripContext context;
        PatternSelection selection;
        StepClock::Block clockBlock;
        bool hostPlaying = false;
        int numSamples = 0;
        int clockReached = 0;
        CapturedEvent timing;  // the block's first sample: seconds played, and the host's song position
    };

    void runLoader();
    void triggerStrip (const StripContext& context, int strip, int variant, bool pressed, int samplePos,
                       bool hostPlaying);
    void sendSustainPedal (EngineMidiSink& sink);
    void drainStripQueue (BlockPlan& plan);
    void routeHostMidi (const juce::MidiBuffer& midiIn, BlockPlan& plan);
    void runClockUntil (BlockPlan& plan, int spanEnd);
    void renderEngine (juce::AudioBuffer<float>& buffer, int numSamples);
    void updateMeter (const juce::AudioBuffer<float>& buffer, int numSamples);
    void captureBlock (const BlockPlan& plan);
    void sendGeneratedMidi (juce::MidiBuffer& midiOut, int numSamples);

    Options options;
    ParameterValues params;
    StatusBoard status;

    juce::AbstractFifo stripFifo { stripQueueSize };
    std::array<StripEvent, stripQueueSize> stripEvents {};

    std::shared_ptr<orevan::Library> library;
    std::unique_ptr<SoundEngine> engine;
    std::thread loaderThread;
    // These two change only under the callback lock: the loader's completion step reads
    // them to build an engine while a host may be preparing on another thread.
    double sampleRate = 48000.0;
    int engineCapacity = 8192;  // frames the engine's buffers hold, never below 8192
    std::shared_ptr<std::atomic<bool>> keepLoading;

    Performer performer;
    StepClock clock;
    bool lastSustain = false;

    juce::MidiBuffer engineMidi;     // rebuilt every block; storage reserved in the constructor
    juce::MidiBuffer generatedMidi;  // the instrument's own part of it, for the MIDI output
    bool wasFollowingHost = false;

    double playedSeconds = 0.0;  // audio time since construction, for the take's timing
    // A ring of some 4000 events (160 kB), made by the first prepareToPlay: a processor that
    // a host only scans never pays for it. The audio thread and the take's collector find it
    // through the atomic pointer.
    std::unique_ptr<CaptureQueue> captureStorage;
    std::atomic<CaptureQueue*> captureQueue { nullptr };
    CaptureTake take;

    struct TakeCollector final : juce::Timer
    {
        explicit TakeCollector (TessarelProcessor& p) : processor (p) {}
        void timerCallback() override { processor.currentTake(); }
        TessarelProcessor& processor;
    };
    TakeCollector takeCollector { *this };
    juce::AudioBuffer<float> spareOutput;  // where the engine plays when a host gives no stereo buffer
    EngineEventListener* engineEventListener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessarelProcessor)
};

} // namespace tessarel
