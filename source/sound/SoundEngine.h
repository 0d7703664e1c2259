#pragma once

#include "sound/Dampers.h"
#include "sound/InstrumentPreset.h"
#include "sound/Library.h"
#include "sound/OutputStage.h"
#include "sound/Touch.h"
#include "sound/Voice.h"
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
// Voices: up to 64 notes sound at once. A note beyond them steals the one quietest now
// (its envelope times its recording's loudness where it plays), the oldest among equals,
// never one struck in the same block; the stolen note fades out over 5 ms in one of 16
// spare slots. When a damper falls on a string, the key's release take plays in a pool of
// its own (16 at once, 8 spare slots to fade in), so release sounds never take a note's voice.
class SoundEngine
{
public:
    static constexpr int numVoices = maxSoundingNotes;
    static constexpr int numSlots = (int) std::tuple_size<Voices>::value;
    static constexpr int maxReleaseSounds = 16;
    using ReleaseVoices = std::array<Voice, maxReleaseSounds + 8>;
    static constexpr int numReleaseSlots = (int) std::tuple_size<ReleaseVoices>::value;

    // A stolen note's fade to silence.
    static constexpr double stealFadeSeconds = 0.005;
    // A key held one second at any velocity: its release sound peaks this far below the
    // note's attack peak. Shorter notes release louder (up to 6 dB), longer ones quieter,
    // following the note's own decay.
    static constexpr float releaseBelowAttackDb = -25.0f;

    // Which of the four velocity layers (0 softest .. 3 loudest) a key velocity of 0..1 plays.
    static int layerForVelocity (float velocity) noexcept { return Touch::layerForVelocity (velocity); }

    SoundEngine (std::shared_ptr<orevan::Library> library, const InstrumentPreset& preset);

    void setSampleRate (double rate);
    void ensureCapacity (int frames);
    // The block's controls, before its first event or frame.
    void prepareBlock (const EngineControls& controls) noexcept;
    void handleEvent (const uint8_t* data, int size);
    void render (float* left, float* right, int numFrames);

    //==============================================================================
    // Read-only views of the playing state, for tests and tools. Voices are numbered over
    // all numSlots slots.
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    // The notes sounding (held or releasing); stolen notes fading out are not counted.
    int countActiveVoices() const noexcept;
    const Voice& getReleaseVoice (int index) const noexcept { return releaseVoices[(size_t) index]; }
    int countReleaseSounds() const noexcept;
    const Dampers& getDampers() const noexcept { return dampers; }
    const OutputStage& getOutput() const noexcept { return output; }
    const InstrumentPreset& getPreset() const noexcept { return preset; }
    float getPitchBend() const noexcept { return pitchBend; }
    float getModWheel() const noexcept { return modWheel; }
    double getVibratoPhase() const noexcept { return vibratoPhase; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getCapacity() const noexcept { return (int) mixLeft.size(); }

    // The voice loop in use; tests and benchmarks compare the variants.
    const VoiceKernel& getVoiceKernel() const noexcept { return *kernel; }
    void setVoiceKernel (const VoiceKernel& newKernel) noexcept { kernel = &newKernel; }

private:
    void startNote (int note, int velocityByte);
    Voice& takeSlot (Voice* slots, int count, int maxSounding) noexcept;
    void fadeOut (Voice& voice) const noexcept;
    void soundReleases() noexcept;
    void startRelease (const Voice& note) noexcept;
    void cut (Voice& voice, float seconds) const noexcept;
    void releaseEverything();
    bool anyVoiceActive() const noexcept;
    void mixRun (Voice& voice, const VoiceSource& main, const VoiceSource* blend, double step, double blendStep,
                 int count, const float* levels, float* outLeft, float* outRight);
    void renderSoftVoiceRun (Voice& voice, const VoiceSource& main, const VoiceSource* blend, double step,
                             double blendStep, int count, const float* levels, float* outLeft, float* outRight);
    void computePitchRatios (int numFrames);
    void renderVoice (Voice& voice);

    std::shared_ptr<orevan::Library> library;
    // The four velocity layers, looked up once when the engine is built (on the message
    // thread), so a note-on takes no lock and builds no string. The library never replaces
    // a set, so these stay valid as long as it lives.
    std::array<const orevan::SampleSet*, 4> layerSets {};
    const orevan::SampleSet* releaseSet = nullptr;
    const std::shared_ptr<const Touch> touch;
    const InstrumentPreset preset;
    double sampleRate = 48000.0;

    Voices voices {};
    ReleaseVoices releaseVoices {};
    uint32_t blockSerial = 0;   // counts blocks, so a steal can spare the notes of this one
    uint64_t noteSerial = 0;    // counts notes, so a steal can find the oldest
    Dampers dampers;
    OutputStage output;

    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    const float bendRange = 2.0f;
    double vibratoPhase = 0.0;
    std::vector<float> pitchRatio;

    std::vector<float> mixLeft, mixRight;
    std::vector<float> softScratchLeft, softScratchRight;  // a soft voice's own frames

    // Per render call: where the pitch factor changes (frame offsets, ascending, ending
    // with the call's length), so voices can advance by one constant step in between.
    std::vector<int> pitchRunStarts;
    int numPitchRuns = 0;
    // Per voice and pitch run: the envelope level of every frame while it moves.
    std::vector<float> envelope, blendEnvelope;

    const VoiceKernel* kernel = &bestVoiceKernel();

    JUCE_DECLARE_NON_COPYABLE (SoundEngine)
};

} // namespace tessarel
