#pragma once

// What the engine's tests share: a band-limited stand-in for the recordings, MIDI in a
// line, and an engine at 48 kHz playing the grand.

#include "sound/PianoLoader.h"
#include "sound/SoundEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace tessarel::testing
{

inline constexpr double engineRate = 48000.0;

// A usual setting of the three output controls, for tests that need one and test none.
inline constexpr EngineControls typicalControls { 0.8f, 0.22f, 0.75f };

// The grand's notes and dampers heard at the volume control's own level, without the
// instrument's output trim, so a level a test reads is the voices' own.
inline InstrumentPreset untrimmedGrand()
{
    auto grand = InstrumentPreset::grand();
    grand.outputGain = 1.0f;
    return grand;
}

// A band-limited test "recording": a few partials, different on the two sides, so the
// interpolation has something to chew on but nothing a piano would not have.
inline orevan::NoteSample makeRecording (int root, int fileFrames, double rate, int channels, double startOffset, int seed)
{
    orevan::NoteSample sample;
    sample.rootNote = root;
    sample.sampleRate = rate;
    sample.startOffset = startOffset;
    sample.audio.setSize (channels, fileFrames + 4);
    sample.audio.clear();
    for (int c = 0; c < channels; ++c)
    {
        auto* d = sample.audio.getWritePointer (c);
        for (int i = 0; i < fileFrames; ++i)
        {
            const double t = i / rate;
            d[i] = (float) (0.4 * std::sin (2.0 * M_PI * (110.0 + 7 * seed) * t + c)
                            + 0.2 * std::sin (2.0 * M_PI * (1230.0 + 31 * seed) * t)
                            + 0.05 * std::sin (2.0 * M_PI * (4100.0 + 13 * c) * t));
        }
    }
    return sample;
}

struct LibraryShape
{
    int fileFrames = 24000;
    double rate = engineRate;
    int channels = 2;
    double startOffset = 0.0;
};

// Four layers of 30 recordings at the piano's roots (21, 24 … 108). Libraries never
// change once built, so tests asking for the same shape share one.
inline std::shared_ptr<orevan::Library> makeLibrary (LibraryShape shape = {})
{
    static std::map<std::tuple<int, double, int, double>, std::shared_ptr<orevan::Library>> made;
    auto& cached = made[{ shape.fileFrames, shape.rate, shape.channels, shape.startOffset }];
    if (cached != nullptr)
        return cached;

    auto library = std::make_shared<orevan::Library> (juce::File());
    for (int layer = 0; layer < 4; ++layer)
    {
        auto set = std::make_unique<orevan::SampleSet>();
        for (int k = 0; k < 30; ++k)
        {
            // Vary length and channel count a little across the keyboard.
            const int channels = (k % 7 == 3) ? 1 : shape.channels;
            const int frames = shape.fileFrames - 97 * k;
            set->samples.push_back (makeRecording (21 + 3 * k, frames, shape.rate, channels, shape.startOffset, layer * 30 + k));
        }
        library->addSet (pianoSetNames[layer], std::move (set));
    }
    cached = library;
    return library;
}

inline const orevan::NoteSample* recordingFor (const orevan::Library& library, int layer, int note)
{
    const auto* set = library.findSet (pianoSetNames[layer]);
    return set != nullptr ? set->nearest (note) : nullptr;
}

inline void send (SoundEngine& engine, std::initializer_list<int> bytes)
{
    uint8_t data[3] {};
    int size = 0;
    for (int b : bytes)
        data[size++] = (uint8_t) b;
    engine.handleEvent (data, size);
}

inline void noteOn (SoundEngine& engine, int note, int velocity) { send (engine, { 0x90, note, velocity }); }
inline void noteOff (SoundEngine& engine, int note) { send (engine, { 0x80, note, 0 }); }
inline void pedal (SoundEngine& engine, bool down) { send (engine, { 0xB0, 64, down ? 127 : 0 }); }

inline const Voice* findVoice (const SoundEngine& engine, int note, bool releasing)
{
    for (int i = 0; i < SoundEngine::numVoices; ++i)
    {
        const auto& v = engine.getVoice (i);
        if (v.active && v.note == note && v.releasing == releasing)
            return &v;
    }
    return nullptr;
}

// The per-frame factor of an exponential fade with this time constant.
inline float releaseFactorFor (double timeConstantSeconds)
{
    return (float) std::exp (-1.0 / (timeConstantSeconds * engineRate));
}

// An engine on the test library, prepared with the controls' defaults.
class SoundEngineTest : public ::testing::Test
{
protected:
    explicit SoundEngineTest (LibraryShape shape = {}) : library (makeLibrary (shape)), engine (library, untrimmedGrand())
    {
        engine.setSampleRate (engineRate);
        engine.ensureCapacity (8192);
        engine.prepareBlock (typicalControls);
        left.assign (8192, 0.0f);
        right.assign (8192, 0.0f);
    }

    void renderFrames (int n)
    {
        while (n > 0)
        {
            const int chunk = std::min (n, 8192);
            engine.render (left.data(), right.data(), chunk);
            n -= chunk;
        }
    }

    std::shared_ptr<orevan::Library> library;
    SoundEngine engine;
    std::vector<float> left, right;
};

} // namespace tessarel::testing
