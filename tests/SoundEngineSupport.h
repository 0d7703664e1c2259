#pragma once

// What the engine's tests share: the synthetic piano in the shape they play, MIDI in a
// line, and an engine at 48 kHz playing the grand.

#include "testing/SyntheticPiano.h"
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

struct LibraryShape
{
    int fileFrames = 24000;
    double rate = engineRate;
    int channels = 2;
    double startOffset = 0.0;
};

// Recordings of steady tones, three partials each, played from the frame they are told: four
// layers of 30 at the piano's roots (21, 24 … 108) unless asked for fewer keys.
inline SyntheticPiano steadyPiano (const LibraryShape& shape = {})
{
    return SyntheticPiano()
        .lasting (shape.fileFrames / shape.rate, 97)
        .recordedAt (shape.rate)
        .channels (shape.channels)
        .leadIn (0)
        .startingAt (shape.startOffset)
        .tone (3, 0.0)
        .level (0.4, 0.05);
}

// Libraries never change once built, so tests asking for the same shape share one.
inline std::shared_ptr<orevan::Library> makeLibrary (LibraryShape shape = {})
{
    static std::map<std::tuple<int, double, int, double>, std::shared_ptr<orevan::Library>> made;
    auto& cached = made[{ shape.fileFrames, shape.rate, shape.channels, shape.startOffset }];
    if (cached == nullptr)
        cached = steadyPiano (shape).make();
    return cached;
}

// One recording at C4 of that many frames.
inline orevan::NoteSample middleC (int frames)
{
    return steadyPiano ({ frames }).keys (60, 1, 1).recording (0, 3);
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
    for (int i = 0; i < SoundEngine::numSlots; ++i)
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
