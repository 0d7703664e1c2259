// How long one block takes, block by block, as a host's audio thread meets it: processBlock
// at 64 samples and 48 kHz with the recorded piano, 64 voices sounding under the pedal, the
// reverb on and a pattern stepping on a held strip, over 100,000 blocks (133 s of music).
// The counters are shares of the block's own duration (1.33 ms): the median, the 99th and
// 99.9th percentiles and the slowest block. The goals: p99.9 at most 0.10, the slowest 0.25.
//
// Blocks are timed one by one with the steady clock, so a block that the machine interrupts
// shows as slow: on a shared machine read the median and p99 first, run it twice, and see
// what the machine alone gives (BM_MachinePauses, below).

#include "processor/TessarelProcessor.h"
#include "sound/PianoLoader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int numBlocks = 100000;

void setParameter (tessarel::TessarelProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

double share (const std::vector<double>& sorted, double fraction, double blockSeconds)
{
    const auto index = std::min (sorted.size() - 1, (size_t) (fraction * (double) (sorted.size() - 1) + 0.5));
    return sorted[index] / blockSeconds;
}

} // namespace

static void BM_BlockTimeDistribution (benchmark::State& state)
{
    if (tessarel::getEmbeddedPianoFiles().empty())
    {
        state.SkipWithError ("built without the piano recordings");
        return;
    }

    // The loader's completion step needs a message thread: this one.
    juce::MessageManager::getInstance();
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessarel-bench-blocks");
    tessarel::TessarelProcessor processor (tessarel::TessarelProcessor::Options::loadingFrom (root));
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (! processor.waitUntilReady (120000))
    {
        state.SkipWithError ("the piano did not load");
        return;
    }

    setParameter (processor, "style", 2);
    setParameter (processor, "pattern", 3);  // a chord hit on every sixteenth
    setParameter (processor, "reverb", 0.4f);
    setParameter (processor, "sustain", 1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::vector<double> seconds ((size_t) numBlocks);
    const double blockSeconds = blockSize / sampleRate;
    int maxVoices = 0;

    for (auto _ : state)
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            midi.clear();
            // The strip held from the start, moved to another chord every two seconds; and
            // a run of piano keys, four every 50 ms across five octaves, so that under the
            // pedal every one of the 64 voices stays busy and new notes must steal.
            if (block % 1500 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, block % 3000 == 0 ? 48 : 53, (juce::uint8) 100), 0);
            if (block % 37 == 0)
                for (int k = 0; k < 4; ++k)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 62 + (block / 37 * 7 + k * 13) % 60, (juce::uint8) (60 + 15 * k)), 8 * k);

            const auto start = Clock::now();
            processor.processBlock (buffer, midi);
            seconds[(size_t) block] = std::chrono::duration<double> (Clock::now() - start).count();

            if (block % 1000 == 999)
                maxVoices = std::max (maxVoices, processor.getEngine()->countActiveVoices());
        }
    }

    std::sort (seconds.begin(), seconds.end());
    state.counters["p50"] = share (seconds, 0.5, blockSeconds);
    state.counters["p99"] = share (seconds, 0.99, blockSeconds);
    state.counters["p99.9"] = share (seconds, 0.999, blockSeconds);
    state.counters["max"] = seconds.back() / blockSeconds;
    state.counters["voices"] = maxVoices;
    state.counters["blocks"] = numBlocks;
}
BENCHMARK (BM_BlockTimeDistribution)->Iterations (1)->Unit (benchmark::kSecond);

// The machine's own share of that tail: the same count of one fixed slice of arithmetic (about
// half the median block's work), timed the same way. Whatever its p99.9 shows beyond its
// median is the machine pausing the thread, not the instrument.
static void BM_MachinePauses (benchmark::State& state)
{
    std::vector<float> data (4096, 1.0f);
    std::vector<double> seconds ((size_t) numBlocks);
    const double blockSeconds = blockSize / sampleRate;
    for (auto _ : state)
    {
        for (auto& slice : seconds)
        {
            const auto start = Clock::now();
            float sum = 0.0f;
            for (int i = 0; i < 12000; ++i)
                sum += data[(size_t) (i & 4095)] * 1.0001f;
            benchmark::DoNotOptimize (sum);
            slice = std::chrono::duration<double> (Clock::now() - start).count();
        }
    }
    std::sort (seconds.begin(), seconds.end());
    state.counters["p50"] = share (seconds, 0.5, blockSeconds);
    state.counters["p99"] = share (seconds, 0.99, blockSeconds);
    state.counters["p99.9"] = share (seconds, 0.999, blockSeconds);
    state.counters["max"] = seconds.back() / blockSeconds;
}
BENCHMARK (BM_MachinePauses)->Iterations (1)->Unit (benchmark::kSecond);
