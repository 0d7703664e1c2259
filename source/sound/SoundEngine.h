#pragma once

#include "sound/Dampers.h"
#include "sound/InstrumentPreset.h"
#include "sound/Library.h"
#include "sound/OutputStage.h"
#include "sound/PitchWheels.h"
#include "sound/ReleaseSounds.h"
#include "sound/StringResonance.h"
#include "sound/Touch.h"
#include "sound/Voice.h"
#include "sound/VoiceAllocator.h"
#include "sound/VoiceKernel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessarel
{

// 64 sample voices playing the velocity-layered grand, with its dampers and pedals, into an
// output stage of tone, reverb and volume. The engine hands MIDI to the voices and the
// dampers and renders the voices between events. Everything but construction, the sample
// rate and the capacity runs on the audio thread.
//
// Voices: up to 64 notes sound at once; which one makes way for a 65th is the allocator's
// rule (VoiceAllocator). When a damper falls on a string, the key's release take plays in
// a pool of its own (ReleaseSounds), so release sounds never take a note's voice.
class SoundEngine
{
public:
    static constexpr int numVoices = maxSoundingNotes;
    static constexpr int numSlots = (int) std::tuple_size<Voices>::value;
    static constexpr int maxReleaseSounds = ReleaseSounds::maxSounding;
    static constexpr int numReleaseSlots = ReleaseSounds::numSlots;

    // Which of the four velocity layers (0 softest .. 3 loudest) a key velocity of 0..1 plays.
    static int layerForVelocity (float velocity) noexcept { return Touch::layerForVelocity (velocity); }

    SoundEngine (std::shared_ptr<orevan::Library> library, const InstrumentPreset& preset);

    void setSampleRate (double rate);
    void ensureCapacity (int frames);
    // The block's controls, before its first event or frame.
    void prepareBlock (const EngineControls& controls) noexcept;
    void handleEvent (const uint8_t* data, int size);
    void render (float* left, float* right, int numFrames);
    // Everything stops on this sample, the dampers down, the release sounds and the
    // reverb's tail gone: for a stretch in which nothing renders (a bypass), after which the
    // piano starts from silence rather than finishing what it sounded before.
    void silenceNow() noexcept;

    //==============================================================================
    // Read-only views of the playing state, for tests and tools. Voices are numbered over
    // all numSlots slots.
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    // The notes sounding (held or releasing); stolen notes fading out are not counted.
    int countActiveVoices() const noexcept;
    const Voice& getReleaseVoice (int index) const noexcept { return releases[index]; }
    int countReleaseSounds() const noexcept;
    const Dampers& getDampers() const noexcept { return dampers; }
    const OutputStage& getOutput() const noexcept { return output; }
    const StringResonance& getResonance() const noexcept { return resonance; }
    const InstrumentPreset& getPreset() const noexcept { return preset; }
    float getPitchBend() const noexcept { return wheels.getBend(); }
    float getModWheel() const noexcept { return wheels.getModWheel(); }
    double getVibratoPhase() const noexcept { return wheels.getVibratoPhase(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getCapacity() const noexcept { return (int) mixLeft.size(); }

    // The voice loop in use; tests and benchmarks compare the variants.
    const VoiceKernel& getVoiceKernel() const noexcept { return *kernel; }
    void setVoiceKernel (const VoiceKernel& newKernel) noexcept { kernel = &newKernel; }

private:
    void startNote (int note, int velocityByte);
    void releaseEverything();
    bool anyVoiceActive() const noexcept;
    void mixRun (Voice& voice, const VoiceSource& main, const VoiceSource* blend, double step, double blendStep,
                 int count, const float* levels, float* outLeft, float* outRight);
    void renderSoftVoiceRun (Voice& voice, const VoiceSource& main, const VoiceSource* blend, double step,
                             double blendStep, int count, const float* levels, float* outLeft, float* outRight);
    void renderVoice (Voice& voice);

    std::shared_ptr<orevan::Library> library;
    // The four velocity layers, looked up once when the engine is built (on the message
    // thread), so a note-on takes no lock and builds no string. The library never replaces
    // a set, so these stay valid as long as it lives.
    std::array<const orevan::SampleSet*, 4> layerSets {};
    const std::shared_ptr<const Touch> touch;
    const InstrumentPreset preset;
    double sampleRate = 48000.0;

    Voices voices {};
    VoiceAllocator allocator { voices.data(), numSlots, numVoices };
    ReleaseSounds releases;
    Dampers dampers;
    StringResonance resonance;
    OutputStage output;

    PitchWheels wheels;

    std::vector<float> mixLeft, mixRight;
    std::vector<float> softScratchLeft, softScratchRight;  // a soft voice's own frames

    // Per voice and pitch run: the envelope level of every frame while it moves.
    std::vector<float> envelope, blendEnvelope;

    const VoiceKernel* kernel = &bestVoiceKernel();

    JUCE_DECLARE_NON_COPYABLE (SoundEngine)
};

} // namespace tessarel
