#pragma once

#include "sound/ControlRamp.h"
#include "sound/LowpassBiquad.h"
#include "sound/StereoReverb.h"

#include <cmath>
#include <vector>

namespace tessarel
{

// The tone's low-pass corner for a tone setting 0..1: 900 Hz up by a factor of 22.
inline double toneCutoffHz (float toneValue) { return 900.0 * std::pow (22.0, (double) toneValue); }

// The player's three output controls, handed to the engine once per block.
struct EngineControls
{
    float volume;  // 0 .. 1, under the instrument's own output gain
    float reverb;  // 0 .. 1, the send into the reverb
    float tone;    // 0 .. 1, the tone filters' corner from 900 Hz to 19.8 kHz
    float resonance = 0.0f;  // 0 .. 1, how strongly the free strings ring along
};

// What the voices' mix goes through on its way out: the tone filters, the send into the
// reverb, the dry level that makes room for it, and the volume. Every control ramps while
// anything is sounding; the reverb sleeps while it has nothing to say. Audio thread, but
// for construction, setSampleRate and ensureCapacity.
class OutputStage
{
public:
    // Ramps of the volume, reverb and tone controls.
    static constexpr double controlRampSeconds = 0.02;

    // The dry signal gives up a little level as the reverb send rises, so the sum stays even.
    static float dryGainFor (float send) noexcept { return 1.0f - 0.35f * send; }

    // `outputGain`: the instrument's level under the volume control.
    OutputStage (float outputGain, double sampleRate);

    void setSampleRate (double rate);
    void ensureCapacity (int frames);

    // A control that changes while anything sounds moves to its new value over 20 ms; with
    // the stage at rest there is nothing to click, and it is taken at once.
    void setControls (const EngineControls& controls, bool voicesSounding) noexcept;

    // Filters the voices' mix in place, feeds the reverb and adds the result into left and
    // right. The buffers hold numFrames, no more than the capacity.
    void process (float* mixLeft, float* mixRight, float* left, float* right, int numFrames, bool voicesSounded) noexcept;

    // Nothing playing, the tone filters at rest and the reverb asleep: the stage would add
    // exact zeros.
    bool isAtRest (bool voicesSounding) const noexcept;

    // The reverb's tail and the tone filters' memory are dropped: what sounded before a
    // stretch in which nothing rendered never resurfaces after it.
    void forgetTails() noexcept;

    float getReverbSend() const noexcept { return reverbSend; }
    float getDryGain() const noexcept { return dryGainFor (reverbSend); }
    float getVolumeGain() const noexcept { return volumeRamp.value(); }  // volume times the output gain
    float getVolumeTarget() const noexcept { return volumeRamp.target; }
    float getToneSetting() const noexcept { return toneRamp.value(); }
    float getToneTarget() const noexcept { return toneRamp.target; }
    bool areControlsMoving() const noexcept { return volumeRamp.isMoving() || reverbRamp.isMoving() || toneRamp.isMoving(); }
    const LowpassBiquad& getToneFilter() const noexcept { return toneFilterLeft; }
    bool isReverbAsleep() const noexcept { return reverbAsleep; }

private:
    void setToneFilters (float toneValue);
    void arriveAt (float volume, float reverb, float tone);
    void filterTone (float* mixL, float* mixR, int numFrames);
    const float* feedReverb (const float* mixL, const float* mixR, int numFrames);
    void runReverb (int numFrames);

    const float outputGain;
    double sampleRate = 0.0;

    StereoReverb reverbUnit;
    LowpassBiquad toneFilterLeft, toneFilterRight;
    float reverbSend = 0.0f;

    // Where the controls are and where they are going. The engine has no settings of its
    // own: the instrument hands over its parameters' values with every block, and the first
    // block's are taken at once.
    ControlRamp volumeRamp { 0.0f }, reverbRamp { 0.0f }, toneRamp { 0.0f };
    int controlRampFrames = 960;
    bool controlsSet = false;

    std::vector<float> reverbLeft, reverbRight;
    std::vector<float> sendRamp;  // the reverb send of every frame while that control moves

    // Once the reverb's input has been silent and its output far below anything a
    // converter can render for longer than its longest loop, the remaining tail is
    // cleared to true zero and the reverb rests until the next sound.
    bool reverbAsleep = true;
    int reverbQuietFrames = 0;
    int reverbSleepAfterFrames = 0;
};

} // namespace tessarel
