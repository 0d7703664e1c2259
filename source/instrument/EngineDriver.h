#pragma once

#include "instrument/ParameterTable.h"
#include "sound/Library.h"
#include "sound/SoundEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tessarel
{

// The block's output controls, from the parameters as the block reads them.
EngineControls engineControlsFrom (const ParameterSnapshot& params) noexcept;

// Owns the sound engine and plays one block's event list through it: the engine renders
// between the events, so each lands on its own sample whatever the host's block size, and
// nothing that is not a finite number reaches the host.
class EngineDriver
{
public:
    static constexpr int minimumCapacity = 8192;

    EngineDriver();

    // Called with the audio thread held off.
    void prepare (double sampleRate, int maximumBlockSize);
    double getSampleRate() const noexcept { return sampleRate; }
    int getCapacity() const noexcept { return capacity; }
    // Swaps in an engine sized for getSampleRate() and getCapacity(); the old one comes back
    // in newEngine, to be deleted away from the audio thread.
    void install (std::unique_ptr<SoundEngine>& newEngine, std::shared_ptr<orevan::Library> newLibrary);

    bool hasEngine() const noexcept { return engine != nullptr; }
    SoundEngine* getEngine() noexcept { return engine.get(); }
    const orevan::Library& getLibrary() const noexcept { return *library; }

    // Audio thread: the engine hears every event in order, whatever the block's length (a
    // host's parameter-only call brings zero samples and still carries note-offs and pedals).
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& events, const EngineControls& controls,
                 int numSamples);
    // Audio thread, while nothing renders (bypass): the engine hears the events at once.
    void hear (const juce::MidiBuffer& events);
    // Audio thread, as a stretch without rendering begins: the engine falls silent at once.
    void silenceNow() noexcept;

private:
    std::shared_ptr<orevan::Library> library;
    std::unique_ptr<SoundEngine> engine;
    double sampleRate = 48000.0;
    int capacity = minimumCapacity;        // frames the engine's buffers hold
    juce::AudioBuffer<float> spareOutput;  // where the engine plays when a host gives no stereo buffer
};

} // namespace tessarel
