// The offline host that the renderer, the tests, the fuzzer and the benchmarks play the
// instrument through: block sizes cycled with empty blocks among them, automation between
// blocks, the two transports, and what it records of the engine's input and the MIDI output.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessarel;
using namespace tessarel::testing;

std::vector<int64_t> samplesOf (const std::vector<TimedMessage>& messages)
{
    std::vector<int64_t> samples;
    for (const auto& m : messages)
        samples.push_back (m.sample);
    return samples;
}
} // namespace

TEST (OfflineHost, CyclesTheBlockSizesAndAnEmptyBlockTakesTheEventsAtItsStart)
{
    // Keys outside the strips, on channel 2: they reach the engine as they are.
    ProcessorHarness h;
    std::vector<int> sizes;
    std::vector<size_t> heard;
    h.play (1000, { 333, 0, 0, 64 }, { { 333, noteOn (61, 80, 2) }, { 397, noteOn (62, 80, 2) }, { 998, noteOff (61, 2) } },
            [&] (const juce::AudioBuffer<float>& audio)
            {
                sizes.push_back (audio.getNumSamples());
                heard.push_back (h.events.size());
            });

    EXPECT_EQ (sizes, (std::vector<int> { 333, 0, 0, 64, 333, 0, 0, 64, 206 }));
    EXPECT_EQ (heard, (std::vector<size_t> { 0, 1, 1, 1, 2, 2, 2, 2, 3 }));  // 333 in the first empty block
    EXPECT_EQ (samplesOf (h.events), (std::vector<int64_t> { 333, 397, 998 }));
    EXPECT_EQ (h.events[1].bytes, noteOn (62, 80, 2));
    EXPECT_EQ (h.position(), 1000);

    // The next passage counts its messages from where the last one ended.
    h.play (100, 64, { { 10, noteOff (62, 2) } });
    EXPECT_EQ (h.events.back().sample, 1010);
    EXPECT_EQ (h.position(), 1100);
}

TEST (OfflineHost, AutomationLandsInTheFirstBlockStartingAtOrAfterItsTime)
{
    ProcessorHarness h;
    EXPECT_TRUE (h.automate ("volume", 0.5f, 100));
    EXPECT_TRUE (h.automate ("tone", 0.1f, 129));
    EXPECT_TRUE (h.automate ("volume", 0.25f, 128));  // later at the same block: it wins
    EXPECT_FALSE (h.automate ("loudness", 1.0f, 0));

    std::vector<float> volume, tone;
    h.play (256, 64, {},
            [&] (const juce::AudioBuffer<float>&)
            {
                volume.push_back (h.get ("volume"));
                tone.push_back (h.get ("tone"));
            });
    EXPECT_EQ (volume, (std::vector<float> { 0.8f, 0.8f, 0.25f, 0.25f }));
    EXPECT_EQ (tone, (std::vector<float> { 0.64f, 0.64f, 0.64f, 0.1f }));
}

TEST (OfflineHost, RecordsTheMidiOutputAtAbsoluteSamplesEvenFromAnEmptyBlock)
{
    // The pedal toggle goes out at the start of the block that carries its change: here an
    // empty one at 1127, the first block to start at or after sample 1000.
    ProcessorHarness h;
    h.installEngine();
    h.automate ("sustain", 0.0f, 1000);
    h.play (2048, { 333, 0, 64 }, {});
    ASSERT_EQ (h.output.size(), 2u);
    EXPECT_EQ (h.output[0].sample, 0);
    EXPECT_EQ (h.output[0].bytes, (std::vector<uint8_t> { 0xb0, 64, 127 }));
    EXPECT_EQ (h.output[1].sample, 1127);
    EXPECT_EQ (h.output[1].bytes, (std::vector<uint8_t> { 0xb0, 64, 0 }));
    EXPECT_EQ (samplesOf (h.events), samplesOf (h.output));
}

TEST (OfflineHost, AFixedTempoHostPlaysOnLoopsStopsAndStartsAgainWhereItStood)
{
    ProcessorHarness h;
    FixedTempoTransport transport (120.0, 2.0);
    h.setPlayHead (&transport);

    std::vector<double> ppq;
    std::vector<bool> playing;
    const auto watch = [&] (const juce::AudioBuffer<float>&)
    {
        const auto position = transport.getPosition();
        ppq.push_back (*position->getPpqPosition());
        playing.push_back (position->getIsPlaying());
    };
    const double perBlock = 600.0 / 24000.0;  // quarter notes in 600 samples at 120 bpm

    h.play (1200, 600, {}, watch);
    EXPECT_TRUE (h.processor.getStatus().followingHost);
    transport.locate (8.0);
    h.play (1200, 600, {}, watch);
    transport.setPlaying (false);
    h.play (1200, 600, {}, watch);
    EXPECT_FALSE (h.processor.getStatus().followingHost);
    transport.setPlaying (true);
    h.play (600, 600, {}, watch);

    const std::vector<double> expected { 2.0, 2.0 + perBlock, 8.0, 8.0 + perBlock, 8.0 + 2 * perBlock,
                                         8.0 + 2 * perBlock, 8.0 + 2 * perBlock };
    ASSERT_EQ (ppq.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (ppq[i], expected[i], 1e-12) << i;
    EXPECT_EQ (playing, (std::vector<bool> { true, true, true, true, false, false, true }));
    EXPECT_EQ (*transport.getPosition()->getTimeInSamples(), 4200 - 600);
}

TEST (OfflineHost, ATestTransportStatesJustWhatItIsGiven)
{
    TestTransport head;
    head.bpm.reset();
    head.ppq = 3.5;
    auto position = head.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_FALSE (position->getBpm().hasValue());
    EXPECT_EQ (*position->getPpqPosition(), 3.5);

    // It stays where it is put, block after block.
    ProcessorHarness h;
    h.setPlayHead (&head);
    h.play (2048, 512);
    EXPECT_EQ (*head.getPosition()->getPpqPosition(), 3.5);

    head.hasPosition = false;
    EXPECT_FALSE (head.getPosition().hasValue());
}

TEST (OfflineHost, WithoutRecordingTheAudioStillFlows)
{
    ProcessorHarness h;
    h.processor.installLibrary (SyntheticPiano().make());
    h.setRecording (false);
    h.block (512, { { 0, noteOn (72) } });
    h.block (512);
    EXPECT_TRUE (h.events.empty());
    EXPECT_TRUE (h.output.empty());
    EXPECT_GT (h.lastBlock().getMagnitude (0, 512), 0.01f);

    h.setRecording (true);
    h.block (512, { { 3, noteOff (72) } });
    EXPECT_EQ (samplesOf (h.events), (std::vector<int64_t> { 1027 }));
}
