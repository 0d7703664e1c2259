#include "processor/TessarelProcessor.h"

#include "common/Exact.h"
#include "instrument/HostTransport.h"
#include "processor/StateFormat.h"
#include "sound/PianoLoader.h"

#include <cmath>

namespace tessarel
{
TessarelProcessor::TessarelProcessor() : TessarelProcessor (Options {}) {}

TessarelProcessor::TessarelProcessor (Options opts)
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "TQ", createParameterLayout()),
      options (std::move (opts)),
      params (apvts),
      loader ([this] (std::shared_ptr<orevan::Library> loaded) { installFirstLibrary (std::move (loaded)); },
              [this] { return ! renderingOffline.load(); },
              options.load ? options.load : [] (const juce::File& root) { return loadPianoLibrary (root); }),
      offlineWaitLeftMs (options.offlineWaitMs)
{
    takeCollector.startTimer (100);
}

TessarelProcessor::~TessarelProcessor()
{
    takeCollector.stopTimer();
}

juce::File TessarelProcessor::getSampleRoot() const
{
    if (options.sampleRoot != juce::File())
        return options.sampleRoot;
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quorrin")
        .getChildFile ("Orevan Tessarel");
}

bool TessarelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
void TessarelProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    if (options.loadSamples)
        loader.startOnce (getSampleRoot());

    // Under the callback lock, so that the loader's completion step, which may run on the
    // message thread while a host prepares on another, builds its engine for these values.
    const juce::ScopedLock lock (getCallbackLock());
    core.prepare (newSampleRate, maximumExpectedSamplesPerBlock);
    core.statusBoard().setAudioRunning (true);
}

void TessarelProcessor::releaseResources()
{
    // Whatever sounds when the host stops the audio must not sound on when it starts again.
    core.requestPanic();
    core.statusBoard().setAudioRunning (false);
}

void TessarelProcessor::setNonRealtime (bool offline) noexcept
{
    renderingOffline.store (offline);
    AudioProcessor::setNonRealtime (offline);
}

void TessarelProcessor::installLibrary (std::shared_ptr<orevan::Library> newLibrary)
{
    install (std::move (newLibrary), true);
}

void TessarelProcessor::installFirstLibrary (std::shared_ptr<orevan::Library> newLibrary)
{
    install (std::move (newLibrary), false);
}

void TessarelProcessor::install (std::shared_ptr<orevan::Library> newLibrary, bool replacing)
{
    // The piano is the process's, so the message thread's completion step and a block
    // rendered offline can both hold it at once: whichever comes to the callback lock first
    // installs it, the other finds an engine there and leaves it. Neither waits on the other.
    if (! replacing)
    {
        const juce::ScopedLock lock (getCallbackLock());
        if (getStatus().engineReady)
            return;
    }

    auto newEngine = std::make_unique<SoundEngine> (newLibrary, InstrumentPreset::grand());

    // The engine is sized outside the lock (its buffers and reverb allocate) for the rate
    // and capacity of the moment, and installed only if a host has not prepared for other
    // ones in the meantime; otherwise it is sized again.
    for (;;)
    {
        double rate = 0.0;
        int capacity = 0;
        {
            const juce::ScopedLock lock (getCallbackLock());
            rate = core.getSampleRate();
            capacity = core.getEngineCapacity();
        }
        newEngine->setSampleRate (rate);
        newEngine->ensureCapacity (capacity);

        const juce::ScopedLock lock (getCallbackLock());
        if (! replacing && getStatus().engineReady)
            break;
        if (exactlyEqual (rate, core.getSampleRate()) && capacity == core.getEngineCapacity())
        {
            core.installEngine (newEngine, std::move (newLibrary));
            break;
        }
    }
    // The engine that was replaced (or not needed) goes here, outside the callback lock.
}

bool TessarelProcessor::waitUntilReady (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! getStatus().engineReady)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            mm->runDispatchLoopUntil (5);
        else
            juce::Thread::sleep (5);
    }
    return true;
}

//==============================================================================
void TessarelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (isNonRealtime() && offlineWaitLeftMs > 0 && ! getStatus().engineReady)
        waitForPianoOffline();
    // The take's queue is emptied by a timer that a bounce may outrun many times over.
    if (isNonRealtime())
        core.waitForCaptureRoomOffline (captureWaitMs);

    core.processBlock (buffer, midi, params.snapshot(), readTransport (getPlayHead()));
}

void TessarelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The framework's own bypass would pass the player's MIDI through and leave the
    // accompaniment's notes hanging downstream.
    core.processBypassedBlock (buffer, midi, params.snapshot(), readTransport (getPlayHead()));
}

void TessarelProcessor::waitForPianoOffline()
{
    // A host rendering offline (a bounce, a freeze, an export right after a project opens)
    // takes whatever comes back, and a block played before the piano is ready would be
    // silence in the file. Such a block waits for the loader and installs the piano itself,
    // under the callback lock the host already holds (it is re-entrant). The waiting is
    // bounded in all, so a piano that never finishes cannot hang the host: once the time is
    // spent, blocks play on as in real time, silent until the piano arrives.
    if (! loader.hasStarted())
        return;

    // The piano stays with the loader for the message thread as well, so a completion step
    // that is already installing it cannot leave this block without it.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto loaded = loader.waitFor (offlineWaitLeftMs);
    offlineWaitLeftMs -= (int) std::ceil (juce::Time::getMillisecondCounterHiRes() - started);
    if (loaded != nullptr)
        installFirstLibrary (std::move (loaded));
}

//==============================================================================
void TessarelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateFormat::write (apvts.copyState(), destData);
}

void TessarelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = StateFormat::read (data, sizeInBytes);
    if (! tree.has_value())
        return;

    // An entry whose stored value was unusable keeps its parameter where it is (the
    // framework would otherwise reset it to its default).
    for (auto child : *tree)
        if (! child.hasProperty ("value"))
            if (auto* param = apvts.getParameter (child.getProperty ("id").toString()))
                child.setProperty ("value", param->convertFrom0to1 (param->getValue()), nullptr);

    apvts.replaceState (*tree);

    // A restored state may bring another key, mode or pattern: what sounds from the old
    // one ends.
    core.requestPanic();
}

} // namespace tessarel
