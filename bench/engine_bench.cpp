// How fast the sound engine renders a dense, pedalled passage that keeps all 64 voices
// busy, with the reverb on, at 48 kHz. The "realtime" counter is seconds of audio per
// second of one core's time (the real-time factor); the goal is 100 or more.

#include "testing/SyntheticPiano.h"
#include "sound/PianoLoader.h"
#include "sound/SoundEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The real piano when the build has it (written out once to a folder of its own),
// otherwise recordings of the same shape made up here.
std::shared_ptr<orevan::Library> benchLibrary()
{
    static const auto library = []
    {
        if (! tessarel::getEmbeddedPianoFiles().empty())
        {
            const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessarel-bench-piano");
            return tessarel::loadPianoLibrary (root);
        }

        // Long recordings, as the real low notes are: from 10 s at the bottom to 4.2 s at the top.
        return tessarel::SyntheticPiano()
            .lasting (10.0, (int) (0.2 * rate))
            .recordedAt (rate)
            .channels (2, false)
            .leadIn (0)
            .tone (1, 1.0, 1.0)
            .level (0.5, 0.0)
            .make();
    }();
    return library;
}

// The same piano held as floats, as it was before the piano was kept compact: for the side
// by side run that says what reading 16-bit recordings costs the voices.
std::shared_ptr<orevan::Library> benchFloatLibrary()
{
    static const auto library = []
    {
        if (tessarel::getEmbeddedPianoFiles().empty())
            return benchLibrary();
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessarel-bench-piano");
        tessarel::writeEmbeddedPiano (root.getChildFile ("piano"));
        auto floats = std::make_shared<orevan::Library> (root);
        juce::StringArray names;
        for (const auto* name : tessarel::pianoSetNames)
            names.add (name);
        names.add (tessarel::pianoReleaseSetName);
        floats->loadSets (names, 2);
        return floats;
    }();
    return library;
}

struct Event
{
    int frame;
    uint8_t bytes[3];
};

// Eight seconds of pedalled playing: an opening cluster of 64 keys, then a note every
// 9 ms or so all over the keyboard, the pedal changed every four seconds, so there is
// always more asked for than 64 voices.
std::vector<Event> densePiece (int totalFrames)
{
    std::mt19937 random (2024);
    std::vector<Event> events;
    events.push_back ({ 0, { 0xB0, 64, 127 } });
    for (int note = 30; note < 94; ++note)
        events.push_back ({ 0, { 0x90, (uint8_t) note, (uint8_t) (40 + note % 80) } });
    int frame = 0;
    int bar = 0;
    while ((frame += 200 + (int) (random() % 500)) < totalFrames)
    {
        const int note = 24 + (int) (random() % 80);
        events.push_back ({ frame, { 0x90, (uint8_t) note, (uint8_t) (30 + random() % 97) } });
        events.push_back ({ std::min (totalFrames - 1, frame + 4000), { 0x80, (uint8_t) note, 0 } });
        if (frame / (int) (4 * rate) > bar)
        {
            bar = frame / (int) (4 * rate);
            events.push_back ({ frame, { 0xB0, 64, 0 } });
            events.push_back ({ frame + 1, { 0xB0, 64, 127 } });
        }
    }
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.frame < b.frame; });
    return events;
}

void renderPiece (benchmark::State& state, float reverbAmount, const tessarel::VoiceKernel& kernel, bool compact = true)
{
    const auto library = compact ? benchLibrary() : benchFloatLibrary();
    const int totalFrames = (int) (8.0 * rate);
    const auto events = densePiece (totalFrames);
    std::vector<float> left (blockSize), right (blockSize);

    tessarel::SoundEngine engine (library, tessarel::InstrumentPreset::grand());
    engine.setVoiceKernel (kernel);
    engine.setSampleRate (rate);
    engine.ensureCapacity (8192);
    const tessarel::EngineControls controls { 0.68f, reverbAmount, 0.64f };

    long busyVoiceFrames = 0;
    long frames = 0;
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        size_t next = 0;
        for (int start = 0; start < totalFrames; start += blockSize)
        {
            const int end = std::min (start + blockSize, totalFrames);
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            engine.prepareBlock (controls);
            int reached = start;
            for (; next < events.size() && events[next].frame < end; ++next)
            {
                if (events[next].frame > reached)
                {
                    engine.render (left.data() + (reached - start), right.data() + (reached - start), events[next].frame - reached);
                    reached = events[next].frame;
                }
                engine.handleEvent (events[next].bytes, 3);
            }
            if (end > reached)
                engine.render (left.data() + (reached - start), right.data() + (reached - start), end - reached);
            busyVoiceFrames += (long) engine.countActiveVoices() * (end - start);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
        frames += totalFrames;
        // Start every pass from silence so each one plays the same music.
        engine.handleEvent (std::array<uint8_t, 3> { 0xB0, 120, 0 }.data(), 3);
        engine.setSampleRate (rate);
    }

    state.counters["realtime"] = benchmark::Counter ((double) frames / rate, benchmark::Counter::kIsRate);
    state.counters["voices"] = (double) busyVoiceFrames / (double) std::max (1L, frames);
    state.SetLabel (juce::String (kernel.name).toStdString() + (compact ? "" : " float piano"));
}

// The engine as it plays, with each of the voice loops it can choose from.
BENCHMARK_CAPTURE (renderPiece, Reverb, 0.22f, tessarel::bestVoiceKernel())->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK_CAPTURE (renderPiece, ReverbSse2, 0.22f, tessarel::sse2VoiceKernel())->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK_CAPTURE (renderPiece, ReverbScalar, 0.22f, tessarel::scalarVoiceKernel())->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK_CAPTURE (renderPiece, Dry, 0.0f, tessarel::bestVoiceKernel())->Unit (benchmark::kMillisecond)->MinTime (2.0);
// The piano as floats beside it: run with --benchmark_filter=renderPiece/Reverb to compare.
BENCHMARK_CAPTURE (renderPiece, ReverbFloatPiano, 0.22f, tessarel::bestVoiceKernel(), false)->Unit (benchmark::kMillisecond)->MinTime (2.0);

// The reverb alone on a stereo stream: the framework's and the engine's.
template <typename Reverb, typename Parameters>
void reverbAlone (benchmark::State& state)
{
    Reverb reverb;
    reverb.setParameters (tessarel::pianoHallAs<Parameters>());
    reverb.setSampleRate (rate);
    std::vector<float> left (blockSize), right (blockSize);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    long frames = 0;
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = noise (random);
            right[(size_t) i] = noise (random);
        }
        reverb.processStereo (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        frames += blockSize;
    }
    state.counters["realtime"] = benchmark::Counter ((double) frames / rate, benchmark::Counter::kIsRate);
}

void BM_ReverbFramework (benchmark::State& state) { reverbAlone<juce::Reverb, juce::Reverb::Parameters> (state); }
void BM_ReverbEngine (benchmark::State& state) { reverbAlone<tessarel::StereoReverb, tessarel::StereoReverb::Parameters> (state); }
BENCHMARK (BM_ReverbFramework)->MinTime (1.0);
BENCHMARK (BM_ReverbEngine)->MinTime (1.0);

} // namespace
