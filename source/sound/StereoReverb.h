#pragma once

#include <array>
#include <vector>

namespace tessarel
{

// The Freeverb design exactly as the framework's stereo reverb builds it (eight damped
// combs and four all-passes per side, the right side's delays 23 samples longer at
// 44.1 kHz, delays scaled to the sample rate, the same gains and scalings), with two
// differences that matter to a synthesiser left running for hours:
//
// - The framework keeps denormals away by adding and removing 0.1 on every feedback
//   value, which rounds them to a grid of about 7e-9. That grid keeps a limit cycle of a
//   few steps circulating in the combs for ever after the input stops (about -105 dBFS
//   at full send), so the output never becomes silent. Here the feedback is left exact
//   and the caller keeps denormals out by flushing them to zero (the audio thread runs
//   with flush-to-zero on): the tail then decays all the way to true zero.
// - Every delay line is walked in stretches between wrap-arounds, so the per-sample work
//   has no modulo and no branch; the framework's version divides 24 times a sample.
//
// Parameters take effect immediately; the engine sets them once, before playing.
class StereoReverb
{
public:
    struct Parameters
    {
        float roomSize = 0.5f;
        float damping = 0.5f;
        float wetLevel = 0.33f;
        float dryLevel = 0.4f;
        float width = 1.0f;
        float freezeMode = 0.0f;
    };

    StereoReverb();

    void setParameters (const Parameters& parameters);

    // Sizes the delay lines for the rate (allocates) and clears them.
    void setSampleRate (double sampleRate);

    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numLines = 2 * (numCombs + numAllPasses);

    struct DelayLine
    {
        std::vector<float> buffer;
        int index = 0;
    };

    void processStretch (float* left, float* right, int numSamples) noexcept;

    // Per side: the combs, then the all-passes.
    std::array<DelayLine, numLines> lines;
    std::array<float, 2 * numCombs> combLast {};

    Parameters parameters;
    float gain = 0.015f;
    float damping = 0.0f;
    float feedback = 0.0f;
    float dryGain = 0.0f;
    float wetGain1 = 0.0f;
    float wetGain2 = 0.0f;
};

// The hall the piano plays in: large, a little dark, as wide as the speakers, and all wet,
// since the output stage mixes the dry signal in itself. The engine, its plain reference
// and the benchmarks all play this one room.
constexpr StereoReverb::Parameters pianoHall() noexcept
{
    StereoReverb::Parameters p;
    p.roomSize = 0.82f;
    p.damping = 0.45f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

// Settings for another Freeverb with the same parameter names (the framework's).
template <typename Parameters>
Parameters reverbParametersAs (const StereoReverb::Parameters& from) noexcept
{
    Parameters p;
    p.roomSize = from.roomSize;
    p.damping = from.damping;
    p.wetLevel = from.wetLevel;
    p.dryLevel = from.dryLevel;
    p.width = from.width;
    p.freezeMode = from.freezeMode;
    return p;
}

// The same hall for another Freeverb (the framework's).
template <typename Parameters>
Parameters pianoHallAs() noexcept
{
    return reverbParametersAs<Parameters> (pianoHall());
}

} // namespace tessarel
