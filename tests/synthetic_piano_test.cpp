// The stand-in piano that the tests, the fuzzer and the benchmarks play: each setting shapes
// the recordings as it says, and the quick piano folder loads through the real loader.

#include "testing/SyntheticPiano.h"
#include "sound/PianoLoader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tessarel;

const orevan::NoteSample& at (const orevan::Library& library, int layer, size_t index)
{
    return library.findSet (pianoSetNames[layer])->samples[index];
}

// Rising zero crossings of the left channel per second, from frame `from` on.
double pitchOf (const orevan::NoteSample& sample, int from)
{
    const auto* d = sample.audio.getReadPointer (0);
    const int end = sample.audio.getNumSamples() - 4;
    int crossings = 0;
    for (int i = from + 1; i < end; ++i)
        crossings += (d[i - 1] < 0.0f && d[i] >= 0.0f) ? 1 : 0;
    return crossings * sample.sampleRate / (end - from);
}

float peakOf (const orevan::NoteSample& sample, int from, int length)
{
    return sample.audio.getMagnitude (from, length);
}
} // namespace

TEST (SyntheticPiano, AsItComesItHasTheRealSetsShape)
{
    const auto library = SyntheticPiano().make();
    for (int layer = 0; layer < 4; ++layer)
    {
        SCOPED_TRACE (layer);
        const auto* set = library->findSet (pianoSetNames[layer]);
        ASSERT_NE (set, nullptr);
        ASSERT_EQ (set->samples.size(), 30u);
        for (size_t k = 0; k < 30; ++k)
        {
            const auto& s = set->samples[k];
            EXPECT_EQ (s.rootNote, 21 + 3 * (int) k);
            EXPECT_EQ (s.sampleRate, 48000.0);
            EXPECT_EQ (s.audio.getNumSamples(), 36000 - 101 * (int) k + 4);
            EXPECT_EQ (s.audio.getNumChannels(), k % 5 == 2 ? 1 : 2) << k;
            // Silent for the lead-in, and played from within its last millisecond.
            const int leadIn = 48 + (int) k;
            EXPECT_EQ (s.audio.getMagnitude (0, leadIn), 0.0f);
            EXPECT_GE (s.startOffset, leadIn - 48.0);
            EXPECT_LE (s.startOffset, (double) leadIn);
        }
        if (layer > 0)
        {
            EXPECT_GT (peakOf (at (*library, layer, 10), 0, 4800), peakOf (at (*library, layer - 1, 10), 0, 4800));
        }
    }

    // A decaying tone at the key's pitch: A4 (69) is the 17th key.
    const auto& a4 = at (*library, 3, 16);
    ASSERT_EQ (a4.rootNote, 69);
    EXPECT_NEAR (pitchOf (a4, 100), 440.0, 4.0);
    EXPECT_LT (peakOf (a4, 30000, 4000), 0.25f * peakOf (a4, 100, 4000));
}

TEST (SyntheticPiano, EachSettingShapesTheRecordings)
{
    const auto ringing = SyntheticPiano().keys (48, 12, 3).lasting (3.0, 0).channels (2, false).leadIn (0).tone (6, 0.0).make();
    ASSERT_EQ (ringing->findSet (pianoSetNames[0])->samples.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
    {
        const auto& s = at (*ringing, 0, k);
        EXPECT_EQ (s.rootNote, 48 + 12 * (int) k);
        EXPECT_EQ (s.audio.getNumSamples(), 144000 + 4);
        EXPECT_EQ (s.audio.getNumChannels(), 2);
        EXPECT_GT (std::abs (s.audio.getSample (0, 1)), 0.0f);  // no lead-in
        EXPECT_EQ (s.startOffset, 0.0);
        // It rings on: as loud at the end as at the start.
        EXPECT_NEAR (peakOf (s, 140000, 4000), peakOf (s, 0, 4000), 0.01f);
    }
    // Six harmonics, each at its own level, add up to a taller wave than the fundamental alone.
    const auto plain = SyntheticPiano().keys (48, 12, 3).lasting (3.0, 0).channels (2, false).leadIn (0).tone (1, 0.0).make();
    EXPECT_GT (peakOf (at (*ringing, 0, 0), 0, 4000), 1.5f * peakOf (at (*plain, 0, 0), 0, 4000));
    EXPECT_NEAR (pitchOf (at (*plain, 0, 0), 0), 130.8, 2.0);

    const auto mono = SyntheticPiano().channels (1).recordedAt (44100.0).startingAt (12.25).layers (2).make();
    EXPECT_NE (mono->findSet (pianoSetNames[1]), nullptr);
    EXPECT_EQ (mono->findSet (pianoSetNames[2]), nullptr);
    for (size_t k = 0; k < 30; ++k)
    {
        const auto& s = at (*mono, 1, k);
        EXPECT_EQ (s.audio.getNumChannels(), 1);
        EXPECT_EQ (s.sampleRate, 44100.0);
        EXPECT_EQ (s.audio.getNumSamples(), 33075 - 101 * (int) k + 4);
        EXPECT_EQ (s.startOffset, 12.25);
    }

    const auto quiet = SyntheticPiano().level (0.1, 0.0).make();
    EXPECT_NEAR (peakOf (at (*quiet, 0, 10), 0, 4800), peakOf (at (*quiet, 3, 10), 0, 4800), 1e-6f);
    EXPECT_LT (peakOf (at (*quiet, 3, 10), 0, 4800), 0.11f);
}

TEST (SyntheticPiano, TheQuickPianoLoadsTwoNotesThroughTheRealLoader)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessarel-quick", "", false);
    if (getEmbeddedPianoFiles().empty())
    {
        EXPECT_FALSE (writeQuickPiano (root));
        root.deleteRecursively();
        GTEST_SKIP() << "built without the piano recordings";
    }
    ASSERT_TRUE (writeQuickPiano (root));
    const auto library = loadPianoLibrary (root, 2);
    for (const auto* name : pianoSetNames)
    {
        const auto* set = library->findSet (name);
        ASSERT_NE (set, nullptr) << name;
        ASSERT_EQ (set->samples.size(), 2u) << name;
        EXPECT_EQ (set->samples[0].rootNote, 105);
        EXPECT_EQ (set->samples[1].rootNote, 108);
    }
    root.deleteRecursively();
}
