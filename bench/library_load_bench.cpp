// How long the piano takes to load: from prepareToPlay to engineReady (the recordings
// already written out, as on every start but the first), side by side with decoding every
// recording once on a single thread into memory that is kept, as a serial loader must.
// The "ratio" counter is the first over the second; the goal is 0.65 or less.
//
// Both sides fill about 340 MB of fresh memory. On a desktop that costs a few tens of
// milliseconds; in a virtual machine whose memory the host hands over page by page on
// first touch it can cost more than the decoding and does not get faster with more
// threads, which caps what parallel decoding can show there. BM_TouchFreshMemory
// measures that floor on the machine at hand.

#include "processor/TessarelProcessor.h"
#include "sound/PianoLoader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// The piano written out where the benchmarks load it from; nothing (and the benchmark
// skipped) when the build has no recordings.
std::optional<juce::File> writtenPiano (benchmark::State& state)
{
    if (tessarel::getEmbeddedPianoFiles().empty())
    {
        state.SkipWithError ("built without the piano recordings");
        return std::nullopt;
    }
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessarel-bench-load");
    tessarel::writeEmbeddedPiano (root.getChildFile ("piano"));
    return root;
}

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Every recording the loader loads (the four layers and the release takes), decoded one
// after another and kept in memory.
double decodeEverythingOnOneThread (const juce::File& root)
{
    const auto start = Clock::now();
    orevan::Library library (root);
    const auto manifest = juce::JSON::parse (root.getChildFile ("piano").getChildFile ("index.json"));
    std::vector<orevan::NoteSample> decoded;
    for (const auto* set : tessarel::pianoSetNames)
    {
        const auto layer = juce::String (set).fromFirstOccurrenceOf ("_v", false, false);
        for (const auto& note : *manifest["notes"].getArray())
        {
            orevan::NoteSample sample;
            if (library.readSample (root.getChildFile ("piano").getChildFile (note[0].toString() + "v" + layer + ".ogg"), sample))
                decoded.push_back (std::move (sample));
        }
    }
    const auto releases = juce::JSON::parse (root.getChildFile ("piano").getChildFile ("releases.json"));
    if (const auto* keys = releases["notes"].getArray())
    {
        for (const auto& key : *keys)
        {
            orevan::NoteSample sample;
            if (library.readSample (root.getChildFile ("piano").getChildFile (key[0].toString() + ".ogg"), sample))
                decoded.push_back (std::move (sample));
        }
    }
    benchmark::DoNotOptimize (decoded.data());
    const auto seconds = secondsSince (start);
    return seconds;
}

double prepareToPlayUntilReady (const juce::File& root)
{
    const auto start = Clock::now();
    tessarel::TessarelProcessor processor (tessarel::TessarelProcessor::Options::loadingFrom (root));
    processor.prepareToPlay (48000.0, 512);
    if (! processor.waitUntilReady (600000))
        return -1.0;
    return secondsSince (start);
}

void BM_PianoLoadAgainstSerialDecoding (benchmark::State& state)
{
    const auto piano = writtenPiano (state);
    if (! piano)
        return;
    const auto& root = *piano;

    // The loader and its completion step need a message thread: this one.
    juce::MessageManager::getInstance();

    double ready = 0.0, serial = 0.0;
    bool serialFirst = true;
    for (auto _ : state)
    {
        // Alternated, so a busy neighbour on the machine, or memory the previous round
        // left warm, favours neither side.
        if (serialFirst)
            serial += decodeEverythingOnOneThread (root);
        ready += prepareToPlayUntilReady (root);
        if (! serialFirst)
            serial += decodeEverythingOnOneThread (root);
        serialFirst = ! serialFirst;
    }

    const auto n = (double) state.iterations();
    state.counters["ready_s"] = ready / n;
    state.counters["serial_decode_s"] = serial / n;
    state.counters["ratio"] = ready / serial;
    state.counters["cores"] = (double) std::thread::hardware_concurrency();
}

} // namespace

BENCHMARK (BM_PianoLoadAgainstSerialDecoding)->Unit (benchmark::kSecond)->Iterations (4);

namespace
{

// The loader's own work (no processor, no message thread) on 1, 2 … threads, beside the
// plain serial decode, to see how the decoding scales.
void BM_LoadPianoLibrary (benchmark::State& state)
{
    const auto root = writtenPiano (state);
    if (! root)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize (tessarel::loadPianoLibrary (*root, (int) state.range (0)));
}

void BM_SerialDecode (benchmark::State& state)
{
    const auto root = writtenPiano (state);
    if (! root)
        return;
    for (auto _ : state)
        decodeEverythingOnOneThread (*root);
}

} // namespace

// Filling as much fresh memory as the piano takes, on 1 and 2 threads.
void BM_TouchFreshMemory (benchmark::State& state)
{
    const int threads = (int) state.range (0);
    for (auto _ : state)
    {
        std::vector<juce::HeapBlock<float>> blocks (240);
        auto fill = [&blocks, threads] (int first)
        {
            for (size_t i = (size_t) first; i < blocks.size(); i += (size_t) threads)
            {
                blocks[i].malloc (360000);  // 240 x 1.44 MB: 346 MB
                std::memset (blocks[i].get(), 0, 360000 * sizeof (float));
            }
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back (fill, t);
        fill (0);
        for (auto& h : helpers)
            h.join();
        benchmark::DoNotOptimize (blocks.data());
    }
}

BENCHMARK (BM_TouchFreshMemory)->Unit (benchmark::kSecond)->Iterations (3)->Arg (1)->Arg (2)->UseRealTime();
BENCHMARK (BM_SerialDecode)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_LoadPianoLibrary)->Unit (benchmark::kSecond)->Iterations (3)->Arg (1)->Arg (2)->Arg (4)->UseRealTime();
