#pragma once

#include "common/ChannelMessage.h"
#include "harmony/Performer.h"
#include "harmony/StepClock.h"
#include "harmony/StyleTable.h"
#include "instrument/BandLeader.h"
#include "instrument/Capture.h"
#include "instrument/ChordZone.h"
#include "instrument/ColourKeys.h"
#include "instrument/EngineDriver.h"
#include "instrument/EngineEvents.h"
#include "instrument/HostTransport.h"
#include "instrument/InstrumentStatus.h"
#include "instrument/KeyRouter.h"
#include "instrument/ParameterTable.h"
#include "instrument/PedalMerge.h"
#include "instrument/StripQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace tessarel
{

// The instrument itself, without the plug-in around it: one block at a time it turns the
// window's strip presses, the host's MIDI and the pattern steps into one time-ordered list of
// events for the sound engine, lets the engine render between them, and reports what it
// played to the meter, the take and the MIDI output. It knows parameters only as a snapshot
// and the host only as a cleaned transport, so a test can drive it without a host.
class InstrumentCore
{
public:
    static constexpr int stripQueueSize = StripQueue::size;
    static constexpr int minimumEngineCapacity = EngineDriver::minimumCapacity;

    InstrumentCore();
    ~InstrumentCore();

    //==============================================================================
    // Called with the audio thread held off (the processor's callback lock).
    void prepare (double sampleRate, int maximumBlockSize);
    double getSampleRate() const noexcept { return driver.getSampleRate(); }
    int getEngineCapacity() const noexcept { return driver.getCapacity(); }
    // Swaps in an engine sized for getSampleRate() and getEngineCapacity(); the old one
    // comes back in newEngine, to be deleted away from the audio thread.
    void installEngine (std::unique_ptr<SoundEngine>& newEngine, std::shared_ptr<orevan::Library> newLibrary);

    //==============================================================================
    // One block, on the audio thread. midi holds the host's events on the way in and the
    // instrument's own part of what it played on the way out.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const ParameterSnapshot& params,
                       const HostTransport& transport);

    // One block while the host bypasses the instrument: silence, and no MIDI passes through.
    // The first such block ends everything that sounds, as a panic does, and sends the
    // accompaniment's note-offs at its first sample; presses from the window are dropped,
    // so nothing plays on by itself when the bypass ends.
    void processBypassedBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                               const ParameterSnapshot& params, const HostTransport& transport);

    // Ends everything at the start of the next block: the accompaniment's notes (their
    // note-offs at its first sample), the held strip, and the piano as all-sound-off does;
    // the sustain toggle's pedal stays in force for the next notes. Any thread: for a host's
    // reset or deactivation and a restored state.
    void requestPanic() noexcept { panicRequested.store (true, std::memory_order_release); }

    //==============================================================================
    // The window's side (message thread). Returns false when the event was dropped: the
    // queue was full, or the strip (0..7) or variant (0..7) does not exist.
    bool pushStripEvent (int strip, int variant, bool pressed);
    // A piano key from the window (its computer keyboard), through the strips' queue.
    bool pushPianoKey (int note, bool pressed);
    static constexpr uint8_t windowKeyVelocity = 100;
    // The window's section buttons (any thread): the band takes the request at the next
    // block; a later one before then takes its place.
    void requestSection (Section section) noexcept { band.askFromWindow (section); }

    InstrumentStatus getStatus() const noexcept { return status.read(); }
    StatusBoard& statusBoard() noexcept { return status; }

    // The most recent take (message thread): empties the audio thread's queue into it first.
    const CaptureTake& currentTake() { return capture.currentTake(); }
    // How many played events the take's queue ever had to let go of (any thread).
    int64_t lostCaptureEvents() const noexcept { return capture.lostEvents(); }
    // Audio thread, while a host renders offline: lets the message thread empty the take's
    // queue, waiting up to `milliseconds`, when it is half full.
    void waitForCaptureRoomOffline (int milliseconds) noexcept { capture.waitForRoomOffline (milliseconds); }

    void setEngineEventListener (EngineEventListener* listener) noexcept { engineEventListener = listener; }

    const orevan::Library& getLibrary() const noexcept { return driver.getLibrary(); }
    SoundEngine* getEngine() noexcept { return driver.getEngine(); }
    const Performer& getPerformer() const noexcept { return performer; }
    const StepClock& getClock() const noexcept { return clock; }
    const Arranger& getArranger() const noexcept { return band.getArranger(); }

private:
    // What one block's phases share: where the instrument's own events go, the strip
    // context, the pattern and the clock's view of the block, and how far the clock has run.
    struct BlockPlan
    {
        EngineMidiSink& sink;
        const ParameterSnapshot& params;
        StripContext context;
        PatternSelection selection;
        StepClock::Block clockBlock;
        bool hostPlaying = false;
        int numSamples = 0;
        int clockReached = 0;
        CapturedEvent timing;  // the block's first sample: seconds played, and the host's song position
    };

    void triggerStrip (BlockPlan& plan, int strip, int variant, bool pressed, int samplePos);
    // What a press or release of the held chord changes beyond the performer: the clock and
    // what the window shows.
    void afterHold (const Performer::StripOutcome& outcome, bool hostPlaying);
    // Reads the chord zone's chord if it falls due before `samplePos`, and plays it there.
    void settleChordZone (BlockPlan& plan, int samplePos);
    BandLeader::Block bandBlock (BlockPlan& plan)
    {
        return { plan.context, plan.selection, plan.clockBlock, plan.clockReached, plan.params.isOn (Param::hold) };
    }
    BlockPlan planBlock (EngineMidiSink& sink, const ParameterSnapshot& params, const HostTransport& transport,
                         int numSamples);
    void silenceEverything (EngineMidiSink& sink, int samplePos, uint8_t controller = 120);
    // A colour key pressed or let go (chord mode).
    void handleColourKey (BlockPlan& plan, int note, bool pressed, int samplePos);
    // A keyboard key's press or release where the key book sent it.
    void playKey (BlockPlan& plan, KeyRole route, const ChannelMessage& key, bool pressed, int position,
                  int samplePosition);
    bool mustWaitForRelease (const StripEvent& e, const BlockPlan& plan,
                             const std::array<bool, numStrips>& pressedThisBlock) const;
    void drainStripQueue (BlockPlan& plan);
    void routeHostMidi (const juce::MidiBuffer& midiIn, BlockPlan& plan);
    void runClockUntil (BlockPlan& plan, int spanEnd);
    // The take marks where each chord the instrument plays begins, with its name.
    void markChord (int samplePos, const ChordText& name) noexcept;
    void captureBlock (const BlockPlan& plan);

    StatusBoard status;

    StripQueue stripQueue;

    EngineDriver driver;
    Performer performer;
    ColourKeys colourKeys;
    ChordZone chordZone;
    StepClock clock;
    BandLeader band { performer, clock, status };
    KeyRouter keys;
    PedalMerge pedals;
    bool wasFollowingHost = false;
    bool bypassed = false;
    std::atomic<bool> panicRequested { false };
    // Samples since the held strip was pressed: a window click shorter than a block keeps
    // its release back until the pattern has played, for at most longestReleaseWait.
    int samplesSinceStripPress = 0;
    static constexpr double longestReleaseWait = 0.5;

    juce::MidiBuffer engineMidi;     // rebuilt every block; storage reserved in the constructor
    juce::MidiBuffer generatedMidi;  // the instrument's own part of it, for the MIDI output

    // The chords this block began, for the take's markers; more than fit in one block are
    // not marked.
    struct ChordMarker
    {
        int samplePos = 0;
        ChordText name;
    };
    std::array<ChordMarker, 16> chordMarkers {};
    int chordMarkerCount = 0;

    double playedSeconds = 0.0;  // audio time since construction, for the take's timing
    CaptureFeed capture;

    EngineEventListener* engineEventListener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (InstrumentCore)
};

} // namespace tessarel
