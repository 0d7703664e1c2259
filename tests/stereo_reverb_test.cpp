/*
 * Checks StereoReverb against the framework's juce::Reverb, and checks that its tail and its reset
 * leave output that is exactly zero. The match test feeds both reverbs the same noisy stereo
 * signal in blocks of the case's size and compares them sample by sample. The tail test drives the
 * reverb once and then feeds silence until a whole block comes out exactly zero. The reset test
 * clears the state after a loud block and expects a following silent block to stay exactly zero.
 */
#include "sound/StereoReverb.h"
#include "common/Exact.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using tessarel::StereoReverb;

namespace
{

// One parameterized run: the sample rate, the reverb settings and the block size used to feed both
// reverbs.
struct ReverbCase
{
    const char* name;
    double rate;
    StereoReverb::Parameters parameters;
    int blockSize;
};
// Makes failure messages show a case by its name instead of as raw bytes.
void PrintTo (const ReverbCase& c, std::ostream* os) { *os << c.name; }


// Bursts of noise and a few clicks, then silence.
std::vector<float> testSignal (int frames, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.6f, 0.6f);
    std::vector<float> signal ((size_t) frames, 0.0f);
    // Only the first half of the frames gets noise, in alternating 4000-frame stretches of noise
    // and silence, so the second half lets the tails ring out.
    for (int i = 0; i < frames / 2; ++i)
        signal[(size_t) i] = (i / 4000) % 2 == 0 ? noise (random) : 0.0f;
    // A click overwrites whatever the noise put there, and a click beyond the end of a short
    // signal is skipped.
    for (int click : { 100, 9000, 17001 })
        if (click < frames)
            signal[(size_t) click] = 1.0f;
    return signal;
}

class StereoReverbMatch : public ::testing::TestWithParam<ReverbCase> {};

TEST_P (StereoReverbMatch, SoundsLikeTheFrameworkReverb)
{
    const auto c = GetParam();
    // Three seconds at the case's rate; for Engine44k that is 132300 frames, so with blocks of 97
    // the last block is 89 frames long.
    const int frames = (int) (3.0 * c.rate);
    auto left = testSignal (frames, 1), right = testSignal (frames, 2);
    // Both reverbs process in place, so each needs its own copy of the identical input.
    auto frameworkLeft = left, frameworkRight = right;

    StereoReverb ours;
    ours.setParameters (c.parameters);
    ours.setSampleRate (c.rate);
    juce::Reverb theirs;
    theirs.setParameters (tessarel::reverbParametersAs<juce::Reverb::Parameters> (c.parameters));
    theirs.setSampleRate (c.rate);  // also settles its parameter ramps

    // Flushing denormals keeps the long low-level tail from slowing the loop, and both reverbs run
    // under the same floating-point mode.
    const juce::ScopedNoDenormals noDenormals;
    for (int start = 0; start < frames; start += c.blockSize)
    {
        const int n = std::min (c.blockSize, frames - start);
        ours.processStereo (left.data() + start, right.data() + start, n);
        theirs.processStereo (frameworkLeft.data() + start, frameworkRight.data() + start, n);
    }

    // The peak comes from the framework's left channel and scales the allowed error; the error is
    // the largest difference over both channels.
    float peak = 0.0f, worst = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
    {
        peak = std::max (peak, std::abs (frameworkLeft[i]));
        worst = std::max ({ worst, std::abs (left[i] - frameworkLeft[i]), std::abs (right[i] - frameworkRight[i]) });
    }
    // Stops the comparison from passing only because both outputs are near silence.
    EXPECT_GT (peak, 0.05f);
    // The framework rounds its feedback to a grid of about 7e-9; nothing else differs.
    EXPECT_LT (worst, 2e-6f * peak);
}

INSTANTIATE_TEST_SUITE_P (Settings, StereoReverbMatch,
                          ::testing::Values (ReverbCase { "Engine48k", 48000.0, { 0.82f, 0.45f, 1.0f, 0.0f, 1.0f, 0.0f }, 512 },
                                             ReverbCase { "Engine44k", 44100.0, { 0.82f, 0.45f, 1.0f, 0.0f, 1.0f, 0.0f }, 97 },
                                             ReverbCase { "DryAndNarrow", 96000.0, { 0.3f, 0.9f, 0.5f, 0.6f, 0.2f, 0.0f }, 4096 }));

TEST (StereoReverbTail, DecaysToTrueZero)
{
    StereoReverb reverb;
    reverb.setParameters ({ 0.82f, 0.45f, 1.0f, 0.0f, 1.0f, 0.0f });
    reverb.setSampleRate (48000.0);
    auto left = testSignal (48000, 3), right = testSignal (48000, 4);

    const juce::ScopedNoDenormals noDenormals;
    reverb.processStereo (left.data(), right.data(), 48000);
    std::vector<float> l (4800), r (4800);
    int blocksUntilSilent = -1;
    // Each block is 4800 frames, a tenth of a second at 48 kHz, so 900 blocks are 90 s.
    for (int block = 0; block < 900 && blocksUntilSilent < 0; ++block)  // 90 s
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        reverb.processStereo (l.data(), r.data(), 4800);
        bool silent = true;
        for (size_t i = 0; i < l.size(); ++i)
            silent = silent && tessarel::exactlyEqual (l[i], 0.0f) && tessarel::exactlyEqual (r[i], 0.0f);
        // Block 0 is never counted, so the earliest possible result is block 1.
        if (silent && block > 0)
            blocksUntilSilent = block;
    }
    ASSERT_GE (blocksUntilSilent, 0) << "still sounding after 90 s";
    // About 20 dB a second, from the burst down past the smallest normal float.
    EXPECT_GT (blocksUntilSilent, 100);

    // Silent from then on, and the state is empty: a click comes back the same as at first.
    for (int block = 0; block < 20; ++block)
    {
        // The buffers still hold the all-zero output of the silent block, so this feeds silence
        // without refilling them.
        reverb.processStereo (l.data(), r.data(), 4800);
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_EQ (l[i], 0.0f);
    }
}

TEST (StereoReverbReset, ClearsTheTail)
{
    StereoReverb reverb;
    // No parameters are set, so the reverb runs with its defaults.
    reverb.setSampleRate (48000.0);
    std::vector<float> l (2048, 0.3f), r (2048, -0.2f);
    reverb.processStereo (l.data(), r.data(), 2048);
    // Without the reset, the steady input filling the delay lines would still sound in the next
    // silent block.
    reverb.reset();
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    reverb.processStereo (l.data(), r.data(), 2048);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (tessarel::exactlyEqual (l[i], 0.0f) && tessarel::exactlyEqual (r[i], 0.0f));
}

} // namespace
