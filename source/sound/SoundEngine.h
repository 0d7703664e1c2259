#pragma once

#include "common/Exact.h"
#include "sound/Library.h"
#include "sound/StereoReverb.h"
#include "sound/VoiceKernel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessarel
{

// How notes sound; a plain value copied whole.
struct InstrumentPreset
{
    juce::String name;
    juce::String kind { "grand" };
    float gain = 0.9f;      // level of a full-velocity note
    float release = 0.35f;  // seconds after key-up
};

// Second-order low-pass, transposed direct form II.
struct LowpassBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // Leaves the state alone so the filter can be retuned while it runs.
    void setLowpass (double sampleRate, double cutoffHz, double resonanceDb);

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// A control moving in a straight line to its new value over a fixed number of frames.
// Standing still, it holds its value exactly.
struct ControlRamp
{
    float target = 0.0f;
    float step = 0.0f;
    int framesLeft = 0;

    bool isMoving() const noexcept { return framesLeft > 0; }
    float value() const noexcept { return framesLeft > 0 ? target - step * (float) framesLeft : target; }
    void jumpTo (float v) noexcept { target = v; framesLeft = 0; }

    void moveTo (float v, int frames) noexcept
    {
        if (exactlyEqual (v, target))
            return;  // already there or on the way
        const float from = value();
        target = v;
        framesLeft = std::max (1, frames);
        step = (v - from) / (float) framesLeft;
    }

    // Moves on by n frames and returns the value reached.
    float advance (int n) noexcept
    {
        framesLeft = std::max (0, framesLeft - n);
        return value();
    }
};

struct Voice
{
    bool active = false;
    bool releasing = false;
    int note = -1;
    float velocity = 0.0f;
    float level = 0.0f;
    float target = 0.0f;
    float attackStep = 0.0f;
    float releaseFactor = 0.0f;
    const orevan::NoteSample* sample = nullptr;
    double position = 0.0;
    double increment = 1.0;

    // A damper is stopping the string (key up, pedals not holding it), rather than a cut
    // (repeated key, all notes off, a new preset); the pedal can still change its mind.
    bool damping = false;
    float dampedFrom = 0.0f;     // the level when the damper met the string

    // Struck with the soft pedal down: quieter, and through a gentle one-pole low-pass.
    bool soft = false;
    float softCoefficient = 1.0f;
    float softLeft = 0.0f, softRight = 0.0f;
};

// 64 sample voices playing the velocity-layered grand, then tone, reverb and volume.
// Everything but construction and the preset hand-over runs on the audio thread.
class SoundEngine
{
public:
    static constexpr int numVoices = 64;

    // Which of the four velocity layers (0 softest .. 3 loudest) a key velocity of 0..1 plays.
    static int layerForVelocity (float velocity) noexcept;

    // The sustain pedal (controller 64) is a depth: at or above fullPedal it holds released
    // keys, at or below freePedal their dampers fall as without a pedal, and in between a
    // released key fades over damperReleaseSeconds, longer the deeper the pedal.
    static constexpr int fullPedal = 100;
    static constexpr int freePedal = 20;
    static float halfPedalStretch (int depth) noexcept;

    // The soft pedal (controller 67): a fixed drop in level and a low-pass whose corner
    // follows the note, for notes struck while it is down.
    static constexpr float softPedalGain = 0.7079458f;  // -3 dB
    static double softPedalCutoff (int note) noexcept;

    // Ramps of the volume, reverb and tone controls.
    static constexpr double controlRampSeconds = 0.02;

    explicit SoundEngine (std::shared_ptr<orevan::Library> library);

    void setSampleRate (double rate);
    void ensureCapacity (int frames);
    void prepareBlock();
    void handleEvent (const uint8_t* data, int size);
    void render (float* left, float* right, int numFrames);
    void releaseVoice (Voice& voice, float seconds);

    // From another thread: the audio thread adopts it at its next block.
    void setPendingPreset (const InstrumentPreset& preset);

    // Written by the processor at the start of every block.
    std::atomic<float> volume { 0.8f };
    std::atomic<float> reverb { 0.22f };
    std::atomic<float> tone { 0.75f };
    std::atomic<bool> paramsDirty { true };

    //==============================================================================
    // Read-only views of the playing state, for tests and tools.
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    int countActiveVoices() const noexcept;
    bool isKeyDown (int note) const noexcept { return note >= 0 && note < 128 && keyDown[(size_t) note]; }
    bool isSustainHeld() const noexcept { return sustainDepth >= fullPedal; }
    int getSustainDepth() const noexcept { return sustainDepth; }
    bool isSostenutoDown() const noexcept { return sostenutoDown; }
    bool isHeldBySostenuto (int note) const noexcept { return note >= 0 && note < 128 && sostenutoKeys[(size_t) note]; }
    bool isSoftPedalDown() const noexcept { return softDown; }
    float damperReleaseSeconds() const noexcept;  // for the pedal's depth now; infinite when held
    float getPitchBend() const noexcept { return pitchBend; }
    float getModWheel() const noexcept { return modWheel; }
    double getVibratoPhase() const noexcept { return vibratoPhase; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getCapacity() const noexcept { return (int) mixLeft.size(); }
    float getReverbSend() const noexcept { return reverbSend; }
    float getDryGain() const noexcept { return dryGain; }
    float getOutputGain() const noexcept { return volumeRamp.value(); }
    float getToneSetting() const noexcept { return toneRamp.value(); }
    bool areControlsMoving() const noexcept { return volumeRamp.isMoving() || reverbRamp.isMoving() || toneRamp.isMoving(); }
    const LowpassBiquad& getToneFilter() const noexcept { return toneFilterLeft; }
    const InstrumentPreset& getCurrentPreset() const noexcept { return currentPreset; }
    bool isReverbAsleep() const noexcept { return reverbAsleep; }

    // The voice loop in use; tests and benchmarks compare the variants.
    const VoiceKernel& getVoiceKernel() const noexcept { return *kernel; }
    void setVoiceKernel (const VoiceKernel& newKernel) noexcept { kernel = &newKernel; }

private:
    void startNote (int note, int velocityByte);
    void releaseKey (int note);
    void setSustainDepth (int depth);
    void setSostenuto (bool down);
    void releaseEverything();
    void damp (Voice& voice);
    float releaseFactorFor (int note, float seconds) const noexcept;
    bool isOutputAtRest() const noexcept;
    void setToneFilters (float toneValue);
    void renderSoftVoiceRun (Voice& voice, const VoiceSource& source, double from, double step, int count,
                             const float* levels, float* outLeft, float* outRight);
    void computePitchRatios (int numFrames);
    void renderVoice (Voice& voice);
    void renderOutput (float* left, float* right, int numFrames, bool voicesSounded);

    std::shared_ptr<orevan::Library> library;
    // The four velocity layers, looked up once when the engine is built (on the message
    // thread), so a note-on takes no lock and builds no string. The library never replaces
    // a set, so these stay valid as long as it lives.
    std::array<const orevan::SampleSet*, 4> layerSets {};
    double sampleRate = 48000.0;

    StereoReverb reverbUnit;
    LowpassBiquad toneFilterLeft, toneFilterRight;

    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    const float bendRange = 2.0f;
    double vibratoPhase = 0.0;
    std::vector<float> pitchRatio;

    InstrumentPreset currentPreset;
    InstrumentPreset pendingPreset;
    bool presetPending = false;
    juce::SpinLock presetLock;

    std::array<Voice, numVoices> voices {};
    std::array<bool, 128> keyDown {};
    int sustainDepth = 0;
    bool sostenutoDown = false;
    std::array<bool, 128> sostenutoKeys {};  // the keys that were down when it was pressed
    bool softDown = false;

    float reverbSend = 0.22f;
    float dryGain = 1.0f;

    // Where the controls are and where they are going; they take a new value at once only
    // while nothing at all is sounding through the output stage.
    ControlRamp volumeRamp { 0.8f }, reverbRamp { 0.22f }, toneRamp { 0.75f };
    int controlRampFrames = 960;
    bool controlsSet = false;

    std::vector<float> mixLeft, mixRight, reverbLeft, reverbRight;
    // The reverb send of every frame while that control moves; a soft voice's own frames.
    std::vector<float> sendRamp, softScratchLeft, softScratchRight;

    // Per render call: where the pitch factor changes (frame offsets, ascending, ending
    // with the call's length), so voices can advance by one constant step in between.
    std::vector<int> pitchRunStarts;
    int numPitchRuns = 0;
    // Per voice and pitch run: the envelope level of every frame while it moves.
    std::vector<float> envelope;

    const VoiceKernel* kernel = &bestVoiceKernel();

    // Once the reverb's input has been silent and its output far below anything a
    // converter can render for longer than its longest loop, the remaining tail is
    // cleared to true zero and the reverb rests until the next sound.
    bool reverbAsleep = true;
    int reverbQuietFrames = 0;
    int reverbSleepAfterFrames = 0;

    JUCE_DECLARE_NON_COPYABLE (SoundEngine)
};

} // namespace tessarel
