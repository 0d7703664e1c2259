#include "host/SyntheticPiano.h"
#include "sound/PianoLoader.h"
#include "sound/SoundEngine.h"
#include "common/Exact.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <map>
#include <tuple>
#include <cmath>
#include <random>

using tessarel::InstrumentPreset;
using tessarel::LowpassBiquad;
using tessarel::SoundEngine;
using tessarel::Voice;

namespace
{

constexpr double engineRate = 48000.0;

struct LibraryShape
{
    int fileFrames = 24000;
    double rate = engineRate;
    int channels = 2;
    double startOffset = 0.0;
};

// Recordings of steady tones, three partials each, played from the frame they are told: four
// layers of 30 at the piano's roots (21, 24 … 108) unless asked for fewer keys.
tessarel::SyntheticPiano steadyPiano (const LibraryShape& shape = {})
{
    return tessarel::SyntheticPiano()
        .lasting (shape.fileFrames / shape.rate, 97)
        .recordedAt (shape.rate)
        .channels (shape.channels)
        .leadIn (0)
        .startingAt (shape.startOffset)
        .tone (3, 0.0)
        .level (0.4, 0.05);
}

// Libraries never change once built, so tests asking for the same shape share one.
std::shared_ptr<orevan::Library> makeLibrary (LibraryShape shape = {})
{
    static std::map<std::tuple<int, double, int, double>, std::shared_ptr<orevan::Library>> made;
    auto& cached = made[{ shape.fileFrames, shape.rate, shape.channels, shape.startOffset }];
    if (cached == nullptr)
        cached = steadyPiano (shape).make();
    return cached;
}

// One recording at C4 of that many frames.
orevan::NoteSample middleC (int frames)
{
    return steadyPiano ({ frames }).keys (60, 1, 1).recording (0, 3);
}

const orevan::NoteSample* recordingFor (const orevan::Library& library, int layer, int note)
{
    const auto* set = library.findSet (tessarel::pianoSetNames[layer]);
    return set != nullptr ? set->nearest (note) : nullptr;
}

InstrumentPreset grandPreset()
{
    InstrumentPreset preset;
    preset.name = "grand";
    preset.kind = "grand";
    preset.gain = 0.9f;
    preset.release = 0.45f;
    return preset;
}

void send (SoundEngine& engine, std::initializer_list<int> bytes)
{
    uint8_t data[3] {};
    int size = 0;
    for (int b : bytes)
        data[size++] = (uint8_t) b;
    engine.handleEvent (data, size);
}

void noteOn (SoundEngine& engine, int note, int velocity) { send (engine, { 0x90, note, velocity }); }
void noteOff (SoundEngine& engine, int note) { send (engine, { 0x80, note, 0 }); }
void pedal (SoundEngine& engine, bool down) { send (engine, { 0xB0, 64, down ? 127 : 0 }); }

const Voice* findVoice (const SoundEngine& engine, int note, bool releasing)
{
    for (int i = 0; i < SoundEngine::numVoices; ++i)
    {
        const auto& v = engine.getVoice (i);
        if (v.active && v.note == note && v.releasing == releasing)
            return &v;
    }
    return nullptr;
}

float releaseFactorFor (double timeConstantSeconds)
{
    return (float) std::exp (-1.0 / (timeConstantSeconds * engineRate));
}

class SoundEngineTest : public ::testing::Test
{
protected:
    explicit SoundEngineTest (LibraryShape shape = {}) : library (makeLibrary (shape)), engine (library)
    {
        engine.setSampleRate (engineRate);
        engine.ensureCapacity (8192);
        engine.setPendingPreset (grandPreset());
        engine.prepareBlock();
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

//==============================================================================
struct LayerCase
{
    int velocity;
    int layer;
};
void PrintTo (const LayerCase& c, std::ostream* os) { *os << "velocity " << c.velocity << " plays layer " << c.layer; }

class SoundEngineLayers : public SoundEngineTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P (SoundEngineLayers, VelocitySelectsLayer)
{
    const auto [velocity, layer] = GetParam();
    noteOn (engine, 60, velocity);
    const auto* voice = findVoice (engine, 60, false);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->sample, recordingFor (*library, layer, 60));
    EXPECT_FLOAT_EQ (voice->velocity, velocity / 127.0f);
}

INSTANTIATE_TEST_SUITE_P (Boundaries, SoundEngineLayers,
                          ::testing::Values (LayerCase { 1, 0 }, LayerCase { 40, 0 }, LayerCase { 41, 1 },
                                             LayerCase { 69, 1 }, LayerCase { 70, 2 }, LayerCase { 99, 2 },
                                             LayerCase { 100, 3 }, LayerCase { 127, 3 }));

TEST_F (SoundEngineTest, FullVelocityNoteAttacksInOnePointFiveMillisecondsAndPlaysToTheEnd)
{
    noteOn (engine, 60, 127);
    const auto* voice = findVoice (engine, 60, false);
    ASSERT_NE (voice, nullptr);
    const auto* recording = recordingFor (*library, 3, 60);
    EXPECT_EQ (voice->sample, recording);
    EXPECT_EQ (voice->increment, 1.0);
    EXPECT_EQ (voice->position, recording->startOffset);
    EXPECT_EQ (voice->level, 0.0f);
    EXPECT_FLOAT_EQ (voice->target, 0.9f);

    // 1.5 ms at 48 kHz is 72 frames; the 72 float steps may land a hair short of the
    // target, and the next frame settles on it exactly.
    renderFrames (71);
    EXPECT_NEAR (voice->level, 0.9f * 71 / 72, 1e-5);
    renderFrames (1);
    EXPECT_NEAR (voice->level, 0.9f, 1e-6);
    renderFrames (1);
    EXPECT_EQ (voice->level, voice->target);

    // The voice stops when its read position reaches the last four (silent) frames.
    const int playable = recording->audio.getNumSamples() - 3;
    renderFrames (playable - 73);
    EXPECT_TRUE (voice->active);
    EXPECT_EQ (voice->position, (double) playable);
    renderFrames (1);
    EXPECT_FALSE (voice->active);
    EXPECT_EQ (engine.countActiveVoices(), 0);
}

struct PitchCase
{
    int note;
    int root;
    double semitones;
};
void PrintTo (const PitchCase& c, std::ostream* os) { *os << "note " << c.note << " from root " << c.root; }

class SoundEnginePitch : public SoundEngineTest, public ::testing::WithParamInterface<PitchCase>
{
protected:
    SoundEnginePitch() : SoundEngineTest (LibraryShape { 24000, 44100.0, 2, 0.0 }) {}
};

TEST_P (SoundEnginePitch, NotePlaysNearestRecordingAtEqualTemperedRate)
{
    const auto [note, root, semitones] = GetParam();
    noteOn (engine, note, 100);
    const auto* voice = findVoice (engine, note, false);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->sample->rootNote, root);
    EXPECT_NEAR (voice->increment, std::pow (2.0, semitones / 12.0) * 44100.0 / 48000.0, 1e-12);

    // No bend, no vibrato: the position moves by exactly the increment per frame.
    const double before = voice->position;
    renderFrames (1000);
    EXPECT_NEAR (voice->position - before, 1000 * voice->increment, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Keys, SoundEnginePitch,
                          ::testing::Values (PitchCase { 60, 60, 0 }, PitchCase { 61, 60, 1 }, PitchCase { 62, 63, -1 },
                                             PitchCase { 22, 21, 1 }, PitchCase { 23, 24, -1 },
                                             PitchCase { 0, 21, -21 }, PitchCase { 127, 108, 19 }));

TEST_F (SoundEngineTest, PedalHoldsReleasedKeysAndLiftingReleasesOnlyKeysThatAreUp)
{
    pedal (engine, true);
    noteOn (engine, 60, 90);
    noteOn (engine, 64, 90);
    noteOff (engine, 60);
    renderFrames (256);
    ASSERT_NE (findVoice (engine, 60, false), nullptr);  // still sounding under the pedal
    EXPECT_FALSE (engine.isKeyDown (60));
    EXPECT_TRUE (engine.isKeyDown (64));

    pedal (engine, false);
    EXPECT_FALSE (engine.isSustainHeld());
    const auto* released = findVoice (engine, 60, true);
    ASSERT_NE (released, nullptr);
    EXPECT_FLOAT_EQ (released->releaseFactor, releaseFactorFor (0.25 * 0.45));
    EXPECT_NE (findVoice (engine, 64, false), nullptr);
}

TEST_F (SoundEngineTest, RepeatedKeyCutsThePreviousSoundAndOverlapsBriefly)
{
    noteOn (engine, 60, 90);
    renderFrames (500);
    noteOn (engine, 60, 90);
    const auto* old = findVoice (engine, 60, true);
    ASSERT_NE (old, nullptr);
    EXPECT_FLOAT_EQ (old->releaseFactor, releaseFactorFor (0.005));  // a 10 ms request: the 5 ms floor
    ASSERT_NE (findVoice (engine, 60, false), nullptr);
    EXPECT_EQ (engine.countActiveVoices(), 2);

    // 5 ms time constant from about 0.8: below -80 dB within about 45 ms.
    renderFrames ((int) (0.05 * engineRate));
    EXPECT_EQ (engine.countActiveVoices(), 1);
}

TEST_F (SoundEngineTest, StealingTakesTheQuietestHeldVoiceThenTheQuietestReleasingOne)
{
    // 64 held voices, each at its own level (velocity rises with the note).
    for (int i = 0; i < SoundEngine::numVoices; ++i)
        noteOn (engine, 30 + i, 127 - i);  // note 93 is the quietest
    renderFrames (200);
    ASSERT_EQ (engine.countActiveVoices(), SoundEngine::numVoices);

    noteOn (engine, 20, 100);
    EXPECT_EQ (findVoice (engine, 30 + 63, false), nullptr);
    EXPECT_NE (findVoice (engine, 20, false), nullptr);

    // Now two releasing voices; the quieter of them goes, even though held voices are quieter.
    noteOff (engine, 30);  // loudest
    noteOff (engine, 31);
    renderFrames (10);
    noteOn (engine, 21, 100);
    EXPECT_EQ (findVoice (engine, 31, true), nullptr);
    EXPECT_NE (findVoice (engine, 30, true), nullptr);
    EXPECT_NE (findVoice (engine, 92, false), nullptr);
}

struct BendCase
{
    int lsb, msb;
    float semitones;
};
void PrintTo (const BendCase& c, std::ostream* os) { *os << "wheel " << c.msb << " " << c.lsb; }

class SoundEngineBend : public SoundEngineTest, public ::testing::WithParamInterface<BendCase> {};

TEST_P (SoundEngineBend, BendMovesPitchByUpToTwoSemitones)
{
    const auto [lsb, msb, semitones] = GetParam();
    noteOn (engine, 60, 100);
    send (engine, { 0xE3, lsb, msb });
    EXPECT_NEAR (engine.getPitchBend(), semitones, 1e-5);

    const auto* voice = findVoice (engine, 60, false);
    const double before = voice->position;
    renderFrames (320);
    const float bend = engine.getPitchBend();
    const double expected = tessarel::exactlyEqual (bend, 0.0f) ? 1.0 : (double) std::exp2 (bend / 12.0f);
    EXPECT_DOUBLE_EQ ((voice->position - before) / 320.0, expected);
}

INSTANTIATE_TEST_SUITE_P (Wheel, SoundEngineBend,
                          ::testing::Values (BendCase { 0x7F, 0x7F, 1.99976f }, BendCase { 0, 0, -2.0f },
                                             BendCase { 0, 0x40, 0.0f }));

TEST (SoundEngineVibrato, ModWheelGivesFivePointFiveHertzVibratoOfFourTenthsOfASemitone)
{
    // One long recording, long enough for a second of vibrato.
    auto library = std::make_shared<orevan::Library> (juce::File());
    auto set = std::make_unique<orevan::SampleSet>();
    set->samples.push_back (middleC (60000));
    library->addSet ("grand_v16", std::move (set));
    SoundEngine engine (library);
    engine.ensureCapacity (512);
    std::vector<float> left (16), right (16);

    send (engine, { 0xB0, 1, 127 });
    EXPECT_FLOAT_EQ (engine.getModWheel(), 1.0f);
    noteOn (engine, 60, 100);
    const auto* voice = findVoice (engine, 60, false);
    ASSERT_NE (voice, nullptr);

    // One second in 16-frame calls; each call sees one pitch factor.
    double lowest = 1e9, highest = -1e9;
    int crossings = 0;
    double previous = 0.0;
    for (int call = 0; call < (int) engineRate / 16; ++call)
    {
        const double before = voice->position;
        engine.render (left.data(), right.data(), 16);
        const double semis = 12.0 * std::log2 ((voice->position - before) / 16.0);
        lowest = std::min (lowest, semis);
        highest = std::max (highest, semis);
        if (call > 0 && (previous < 0.0) != (semis < 0.0))
            ++crossings;
        previous = semis;
    }
    EXPECT_NEAR (highest, 0.4, 0.001);
    EXPECT_NEAR (lowest, -0.4, 0.001);
    EXPECT_NEAR (crossings, 11, 1);  // 5.5 cycles: two crossings each
    EXPECT_NEAR (engine.getVibratoPhase(), std::fmod (3000 * 88.0 / engineRate, 1.0), 1e-9);
}

class SoundEngineAllOff : public SoundEngineTest, public ::testing::WithParamInterface<int> {};

TEST_P (SoundEngineAllOff, ReleasesEveryVoiceAndLiftsThePedal)
{
    pedal (engine, true);
    noteOn (engine, 60, 90);
    noteOn (engine, 64, 90);
    noteOff (engine, 64);
    noteOn (engine, 67, 90);
    noteOn (engine, 67, 90);  // the first 67 is already releasing
    send (engine, { 0xB0, GetParam(), 0 });

    EXPECT_FALSE (engine.isSustainHeld());
    for (int note : { 60, 64, 67 })
        EXPECT_FALSE (engine.isKeyDown (note));
    int releasing = 0;
    for (int i = 0; i < SoundEngine::numVoices; ++i)
    {
        const auto& v = engine.getVoice (i);
        if (! v.active)
            continue;
        EXPECT_TRUE (v.releasing);
        EXPECT_FLOAT_EQ (v.releaseFactor, releaseFactorFor (0.0125));
        ++releasing;
    }
    EXPECT_EQ (releasing, 4);
}

INSTANTIATE_TEST_SUITE_P (Controllers, SoundEngineAllOff, ::testing::Values (120, 123));

struct HighReleaseCase
{
    const char* what;
    std::function<void (SoundEngine&)> release;
};

TEST_F (SoundEngineTest, NotesAbove88AlwaysReleaseWithA45MillisecondTimeConstant)
{
    const std::vector<HighReleaseCase> cases {
        { "key up", [] (SoundEngine& e) { noteOff (e, 89); } },
        { "repeated key", [] (SoundEngine& e) { noteOn (e, 89, 100); } },
        { "all notes off", [] (SoundEngine& e) { send (e, { 0xB0, 123, 0 }); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        send (engine, { 0xB0, 120, 0 });
        renderFrames (48000);
        noteOn (engine, 89, 100);
        c.release (engine);
        const auto* voice = findVoice (engine, 89, true);
        ASSERT_NE (voice, nullptr);
        EXPECT_FLOAT_EQ (voice->releaseFactor, releaseFactorFor (0.045));
    }

    // Note 88 still follows the request.
    send (engine, { 0xB0, 120, 0 });
    noteOn (engine, 88, 100);
    noteOff (engine, 88);
    EXPECT_FLOAT_EQ (findVoice (engine, 88, true)->releaseFactor, releaseFactorFor (0.25 * 0.45));
}

TEST_F (SoundEngineTest, RenderLongerThanCapacityLeavesOutputUntouched)
{
    noteOn (engine, 60, 100);
    std::vector<float> l (9000, 0.25f), r (9000, -0.25f);
    engine.render (l.data(), r.data(), 9000);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (tessarel::exactlyEqual (l[i], 0.25f) && tessarel::exactlyEqual (r[i], -0.25f));
    EXPECT_EQ (findVoice (engine, 60, false)->position, 0.0);

    engine.ensureCapacity (9000);
    EXPECT_EQ (engine.getCapacity(), 9000);
    engine.render (l.data(), r.data(), 9000);
    EXPECT_NE (l[1000], 0.25f);
    engine.ensureCapacity (100);
    EXPECT_EQ (engine.getCapacity(), 9000);
}

TEST_F (SoundEngineTest, PresetTakeoverReleasesSoundingVoicesAtTheNextBlock)
{
    noteOn (engine, 60, 127);
    InstrumentPreset soft = grandPreset();
    soft.name = "soft";
    soft.gain = 0.5f;
    soft.release = 1.0f;
    engine.setPendingPreset (soft);
    EXPECT_EQ (engine.getCurrentPreset().name, "grand");  // only the audio thread adopts it

    engine.paramsDirty = false;
    engine.prepareBlock();
    EXPECT_EQ (engine.getCurrentPreset().name, "soft");
    const auto* released = findVoice (engine, 60, true);
    ASSERT_NE (released, nullptr);
    EXPECT_FLOAT_EQ (released->releaseFactor, releaseFactorFor (0.005));

    noteOn (engine, 62, 127);
    EXPECT_FLOAT_EQ (findVoice (engine, 62, false)->target, 0.5f);
}

TEST_F (SoundEngineTest, SampleRateChangeSilencesVoices)
{
    noteOn (engine, 60, 100);
    engine.setSampleRate (44100.0);
    EXPECT_EQ (engine.countActiveVoices(), 0);
    EXPECT_TRUE (engine.paramsDirty.load());
}

TEST_F (SoundEngineTest, MissingLayerLeavesTheNoteSilent)
{
    auto partial = std::make_shared<orevan::Library> (juce::File());
    auto set = std::make_unique<orevan::SampleSet>();
    set->samples.push_back (middleC (1000));
    partial->addSet ("grand_v16", std::move (set));
    partial->addSet ("grand_v8", std::make_unique<orevan::SampleSet>());

    SoundEngine sparse (partial);
    sparse.ensureCapacity (512);
    noteOn (sparse, 60, 127);
    noteOn (sparse, 61, 20);  // no grand_v4
    noteOn (sparse, 62, 50);  // grand_v8 is empty
    EXPECT_EQ (sparse.countActiveVoices(), 1);
    EXPECT_TRUE (sparse.isKeyDown (61));
}

//==============================================================================
// The voice loop's variants

TEST (VoiceKernels, EveryVariantRendersTheSameBitsAsTheScalarLoop)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> a (5000), b (5000);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = noise (random);
        b[i] = noise (random);
    }
    const tessarel::VoiceSource source { a.data(), b.data(), (double) a.size() - 3 };

    std::vector<float> levels (300);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = 0.9f * std::exp (-0.01f * (float) i);

    const tessarel::VoiceKernel* kernels[] { &tessarel::sse2VoiceKernel(), &tessarel::avxVoiceKernel(), &tessarel::bestVoiceKernel() };
    for (int trial = 0; trial < 400; ++trial)
    {
        const double p0 = trial % 4 == 0 ? std::uniform_real_distribution<double> (0.0, 3.0) (random)
                                         : std::uniform_real_distribution<double> (1.0, 4000.0) (random);
        const double step = std::uniform_real_distribution<double> (0.5, 1.6) (random);
        const int count = tessarel::framesBeforeEnd (source, p0, step, (int) (random() % 300));
        const bool steady = trial % 2 == 0;

        auto run = [&] (const tessarel::VoiceKernel& kernel)
        {
            std::vector<float> out (600, 0.25f);
            if (steady)
                kernel.mixSteady (source, p0, step, count, 0.7f, out.data(), out.data() + 300);
            else
                kernel.mixEnvelope (source, p0, step, count, levels.data(), out.data(), out.data() + 300);
            return out;
        };

        const auto expected = run (tessarel::scalarVoiceKernel());
        for (const auto* kernel : kernels)
            ASSERT_EQ (run (*kernel), expected) << kernel->name << " trial " << trial;

        // And the scalar loop is the four-point Catmull-Rom cubic.
        for (int k = 0; k < count; ++k)
        {
            const double position = p0 + k * step;
            const int idx = (int) position;
            const float f = (float) (position - idx);
            const float x0 = a[(size_t) std::max (idx - 1, 0)], x1 = a[(size_t) idx], x2 = a[(size_t) idx + 1], x3 = a[(size_t) idx + 2];
            const float c1 = 0.5f * (x2 - x0);
            const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
            const float c3 = 1.5f * (x1 - x2) + 0.5f * (x3 - x0);
            const float value = ((c3 * f + c2) * f + c1) * f + x1;
            const float level = steady ? 0.7f : levels[(size_t) k];
            ASSERT_NEAR (expected[(size_t) k], 0.25f + value * level, 2e-6f) << "frame " << k;
        }
    }
    EXPECT_STRNE (tessarel::bestVoiceKernel().name, "scalar");
}

//==============================================================================
// Tone and reverb

struct ToneCase
{
    double rate;
    float tone, reverb;
    double expectedCutoff;
    float expectedSend, expectedDry;
};
void PrintTo (const ToneCase& c, std::ostream* os) { *os << "tone " << c.tone << " reverb " << c.reverb << " at " << c.rate; }

class SoundEngineTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P (SoundEngineTone, ControlsSetFilterAndGains)
{
    const auto c = GetParam();
    SoundEngine engine (makeLibrary ({ 4000 }));
    engine.setSampleRate (c.rate);
    engine.tone = c.tone;
    engine.reverb = c.reverb;
    engine.paramsDirty = true;
    engine.prepareBlock();
    EXPECT_FALSE (engine.paramsDirty.load());

    // Read the corner frequency and the Q back out of the coefficients:
    // b1 / a1 = (1 - cos w) / (-2 cos w) and a2 = (1 - alpha) / (1 + alpha).
    const auto& filter = engine.getToneFilter();
    const double ratio = (double) filter.b1 / (double) filter.a1;
    const double w = std::acos (1.0 / (1.0 - 2.0 * ratio));
    EXPECT_NEAR (w * c.rate / (2.0 * M_PI), c.expectedCutoff, 1.0);
    const double alpha = (1.0 - filter.a2) / (1.0 + filter.a2);
    EXPECT_NEAR (std::sin (w) / (2.0 * alpha), std::pow (10.0, 0.5 / 20.0), 1e-3);
    EXPECT_FLOAT_EQ (filter.b0, filter.b2);
    EXPECT_FLOAT_EQ (engine.getReverbSend(), c.expectedSend);
    EXPECT_FLOAT_EQ (engine.getDryGain(), c.expectedDry);
}

INSTANTIATE_TEST_SUITE_P (Defaults, SoundEngineTone,
                          ::testing::Values (ToneCase { 48000, 0.64f, 0.22f, 6507.0, 0.22f, 0.923f },
                                             ToneCase { 48000, 0.0f, 1.0f, 900.0, 1.0f, 0.65f },
                                             ToneCase { 44100, 1.0f, 0.0f, 19800.0, 0.0f, 1.0f },
                                             ToneCase { 32000, 1.0f, 0.5f, 14400.0, 0.5f, 0.825f }));

TEST (LowpassBiquadTest, CutoffIsClampedToTenHertzAnd045OfTheRate)
{
    LowpassBiquad low, ten, high, limit;
    low.setLowpass (48000, 3.0, 0.5);
    ten.setLowpass (48000, 10.0, 0.5);
    high.setLowpass (32000, 19800.0, 0.5);
    limit.setLowpass (32000, 14400.0, 0.5);
    EXPECT_EQ (low.b0, ten.b0);
    EXPECT_EQ (high.b0, limit.b0);
    EXPECT_EQ (high.a1, limit.a1);

    // Unity gain at DC, states untouched by retuning.
    LowpassBiquad f;
    f.setLowpass (48000, 1000.0, 0.5);
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i)
        y = f.process (1.0f);
    EXPECT_NEAR (y, 1.0f, 1e-4);
    const float s1 = f.s1;
    f.setLowpass (48000, 2000.0, 0.5);
    EXPECT_EQ (f.s1, s1);
}

class SoundEngineOutput : public SoundEngineTest
{
protected:
    void setControls (float vol, float rev, float ton)
    {
        engine.volume = vol;
        engine.reverb = rev;
        engine.tone = ton;
        engine.paramsDirty = true;
        engine.prepareBlock();
    }

    // Renders in blocks of 512 and returns the per-block peak of both channels.
    std::vector<float> blockPeaks (int blocks)
    {
        std::vector<float> peaks;
        for (int b = 0; b < blocks; ++b)
        {
            std::fill_n (left.data(), 512, 0.0f);
            std::fill_n (right.data(), 512, 0.0f);
            engine.prepareBlock();
            engine.render (left.data(), right.data(), 512);
            float peak = 0.0f;
            for (int i = 0; i < 512; ++i)
            {
                EXPECT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]));
                EXPECT_TRUE (tessarel::exactlyEqual (left[(size_t) i], 0.0f) || std::abs (left[(size_t) i]) >= FLT_MIN);
                peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
            }
            peaks.push_back (peak);
        }
        return peaks;
    }
};

TEST_F (SoundEngineOutput, VolumeZeroSilencesDrySignalAndTail)
{
    setControls (0.0f, 1.0f, 0.64f);
    noteOn (engine, 60, 127);
    for (float peak : blockPeaks (40))
        EXPECT_EQ (peak, 0.0f);

    // The tail was building all along: turning the volume up lets it be heard.
    noteOff (engine, 60);
    setControls (0.68f, 1.0f, 0.64f);
    EXPECT_GT (blockPeaks (4).back(), 0.0f);
}

TEST_F (SoundEngineOutput, ReverbTailRingsOnAndThenFallsToTrueSilence)
{
    setControls (0.68f, 1.0f, 0.64f);
    pedal (engine, true);
    for (int note : { 36, 48, 55, 60, 64, 67, 72, 96 })
        noteOn (engine, note, 120);
    blockPeaks (20);
    send (engine, { 0xB0, 123, 0 });

    const auto peaks = blockPeaks ((int) (40.0 * engineRate / 512));
    // All voices gone within half a second; the reverb still rings after a second …
    EXPECT_EQ (engine.countActiveVoices(), 0);
    EXPECT_GT (peaks[(size_t) (1.0 * engineRate / 512)], 1e-4f);
    // … and well before 40 s it, and the tone filter, have fallen to exact zero.
    const auto firstSilent = std::find_if (peaks.begin(), peaks.end(), [] (float p) { return tessarel::exactlyEqual (p, 0.0f); });
    ASSERT_NE (firstSilent, peaks.end());
    EXPECT_TRUE (std::all_of (firstSilent, peaks.end(), [] (float p) { return tessarel::exactlyEqual (p, 0.0f); }));
    EXPECT_LT ((firstSilent - peaks.begin()) * 512 / engineRate, 30.0);
    EXPECT_TRUE (engine.isReverbAsleep());

    // And it wakes for the next note.
    noteOn (engine, 60, 100);
    EXPECT_GT (blockPeaks (1).back(), 0.0f);
    EXPECT_FALSE (engine.isReverbAsleep());
}

TEST_F (SoundEngineOutput, WildControlValuesNeverReachTheOutputAsNaN)
{
    for (float wild : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3.0f })
    {
        setControls (wild, wild, wild);
        noteOn (engine, 60, 100);
        for (float peak : blockPeaks (4))
            EXPECT_TRUE (std::isfinite (peak));
    }
}

//==============================================================================
// The engine's loop is shaped for speed; this reference renders the instrument the plain
// way, one voice and one frame at a time with every rule written out, and the two must
// agree to within rounding.
class ReferenceEngine
{
public:
    explicit ReferenceEngine (std::shared_ptr<orevan::Library> lib) : library (std::move (lib))
    {
        juce::Reverb::Parameters p;
        p.roomSize = 0.82f;
        p.damping = 0.45f;
        p.wetLevel = 1.0f;
        p.dryLevel = 0.0f;
        p.width = 1.0f;
        p.freezeMode = 0.0f;
        reverbUnit.setParameters (p);
        reverbUnit.setSampleRate (sr);
        preset = grandPreset();
    }

    float volume = 0.68f, reverb = 0.22f, tone = 0.64f;

    void prepareBlock()
    {
        const double cutoff = 900.0 * std::pow (22.0, (double) tone);
        filterL.setLowpass (sr, cutoff, 0.5);
        filterR.setLowpass (sr, cutoff, 0.5);
        send = reverb;
        dry = 1.0f - 0.35f * send;
    }

    void handleEvent (const uint8_t* d, int)
    {
        const int status = d[0] & 0xF0;
        if (status == 0x90 && d[2] > 0)
            noteStart (d[1], d[2]);
        else if (status == 0x80 || status == 0x90)
            keyUp (d[1]);
        else if (status == 0xB0 && d[1] == 64)
        {
            // The sustain pedal's depth: held from 100, damping as without a pedal up to 20.
            depth = d[2];
            for (auto& v : voices)
            {
                if (! v.active || keyDown[v.note] || sostenutoKeys[v.note])
                    continue;
                if (! v.releasing)
                {
                    if (depth < 100)
                        damp (v);
                }
                else if (v.damping)
                {
                    // Caught while within one time constant of the damper's release.
                    const bool ringing = v.level >= 0.0001f && v.level >= v.dampedFrom * 0.36787944f;
                    if (depth >= 100 && ringing)
                    {
                        v.releasing = false;
                        v.damping = false;
                        v.target = v.level;
                    }
                    else if (depth < 100)
                    {
                        const float f = factorFor (v.note, dampSeconds());
                        if (f < v.releaseFactor || (f > v.releaseFactor && ringing))
                            v.releaseFactor = f;
                    }
                }
            }
        }
        else if (status == 0xB0 && d[1] == 66)
        {
            const bool down = d[2] >= 64;
            if (down && ! sostenuto)
                for (int n = 0; n < 128; ++n)
                    sostenutoKeys[n] = keyDown[n];
            if (! down && sostenuto)
            {
                for (auto& v : voices)
                    if (v.active && ! v.releasing && sostenutoKeys[v.note] && ! keyDown[v.note] && depth < 100)
                        damp (v);
                for (auto& k : sostenutoKeys)
                    k = false;
            }
            sostenuto = down;
        }
        else if (status == 0xB0 && d[1] == 67)
            soft = d[2] >= 64;
        else if (status == 0xE0)
            bend = (float) ((d[2] * 128 + d[1]) - 8192) / 8192.0f * 2.0f;
        else if (status == 0xB0 && d[1] == 1)
            mod = d[2] / 127.0f;
        else if (status == 0xB0 && (d[1] == 123 || d[1] == 120))
        {
            depth = 0;
            sostenuto = soft = false;
            for (auto& k : sostenutoKeys)
                k = false;
            for (auto& v : voices)
                if (v.active)
                    release (v, 0.05f);
            for (auto& k : keyDown)
                k = false;
        }
        else if (status == 0xB0 && d[1] >= 124)
        {
            for (int n = 0; n < 128; ++n)
                if (keyDown[n])
                    keyUp (n);
        }
    }

    void render (float* left, float* right, int n)
    {
        std::vector<float> mixL ((size_t) n), mixR ((size_t) n), ratio ((size_t) n);
        float factor = 1.0f;
        for (int i = 0; i < n; ++i)
        {
            if (i % 16 == 0)
            {
                phase += 88.0 / sr;
                if (phase >= 1.0)
                    phase -= 1.0;
                const float semis = bend + (float) std::sin (2.0 * M_PI * phase) * mod * 0.4f;
                factor = tessarel::exactlyEqual (semis, 0.0f) ? 1.0f : std::exp2 (semis / 12.0f);
            }
            ratio[(size_t) i] = factor;
        }

        for (auto& v : voices)
        {
            if (! v.active)
                continue;
            const auto& a = v.sample->audio;
            const int frames = a.getNumSamples();
            const float* ca = a.getReadPointer (std::min (a.getNumChannels() - 1, 0));
            const float* cb = a.getReadPointer (std::min (a.getNumChannels() - 1, 1));
            for (int i = 0; i < n; ++i)
            {
                if (! v.releasing && v.level < v.target)
                    v.level = std::min (v.level + v.attackStep, v.target);
                if (v.releasing)
                {
                    v.level *= v.releaseFactor;
                    if (v.level < 0.0001f)
                    {
                        v.active = false;
                        break;
                    }
                }
                const int idx = (int) v.position;
                if (idx >= frames - 3)
                {
                    v.active = false;
                    break;
                }
                const float f = (float) (v.position - idx);
                auto interpolate = [&] (const float* d)
                {
                    const float x0 = d[std::max (idx - 1, 0)], x1 = d[idx], x2 = d[idx + 1], x3 = d[idx + 2];
                    const float c1 = 0.5f * (x2 - x0);
                    const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
                    const float c3 = 1.5f * (x1 - x2) + 0.5f * (x3 - x0);
                    return ((c3 * f + c2) * f + c1) * f + x1;
                };
                const float l = interpolate (ca), r = interpolate (cb);
                v.position += ratio[(size_t) i] * v.increment;
                if (v.soft)
                {
                    v.softLeft += v.softCoefficient * (l * v.level - v.softLeft);
                    v.softRight += v.softCoefficient * (r * v.level - v.softRight);
                    mixL[(size_t) i] += v.softLeft;
                    mixR[(size_t) i] += v.softRight;
                }
                else
                {
                    mixL[(size_t) i] += l * v.level;
                    mixR[(size_t) i] += r * v.level;
                }
            }
        }

        std::vector<float> revL ((size_t) n), revR ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            mixL[(size_t) i] = filterL.process (mixL[(size_t) i]);
            mixR[(size_t) i] = filterR.process (mixR[(size_t) i]);
            revL[(size_t) i] = mixL[(size_t) i] * (send * 0.5f);
            revR[(size_t) i] = mixR[(size_t) i] * (send * 0.5f);
        }
        reverbUnit.processStereo (revL.data(), revR.data(), n);
        for (int i = 0; i < n; ++i)
        {
            left[i] += (mixL[(size_t) i] * dry + revL[(size_t) i]) * volume;
            right[i] += (mixR[(size_t) i] * dry + revR[(size_t) i]) * volume;
        }
    }

private:
    void noteStart (int n, int k)
    {
        keyDown[n] = true;
        for (auto& v : voices)
            if (v.active && ! v.releasing && v.note == n)
                release (v, 0.01f);

        Voice* chosen = nullptr;
        for (auto& v : voices)
            if (! v.active && chosen == nullptr)
                chosen = &v;
        if (chosen == nullptr)
        {
            chosen = &voices[0];
            for (auto& v : voices)
                if ((v.releasing && ! chosen->releasing) || (v.releasing == chosen->releasing && v.level < chosen->level))
                    chosen = &v;
        }
        *chosen = Voice {};
        chosen->note = n;
        chosen->velocity = k / 127.0f;
        const int layer = chosen->velocity < 0.32f ? 0 : chosen->velocity < 0.55f ? 1 : chosen->velocity < 0.78f ? 2 : 3;
        const auto* s = recordingFor (*library, layer, n);
        if (s == nullptr)
            return;
        chosen->sample = s;
        chosen->increment = std::pow (2.0, (n - s->rootNote) / 12.0) * s->sampleRate / sr;
        chosen->position = s->startOffset;
        float g = (std::pow (chosen->velocity, 1.4f) * 0.55f + 0.45f) * preset.gain;
        if (soft)
        {
            // -3 dB, and a one-pole low-pass at six times the fundamental (1 to 12 kHz).
            g *= 0.7079458f;
            chosen->soft = true;
            const double cutoff = std::clamp (6.0 * 440.0 * std::pow (2.0, (n - 69) / 12.0), 1000.0, 12000.0);
            chosen->softCoefficient = (float) (1.0 - std::exp (-2.0 * M_PI * std::min (cutoff, 0.45 * sr) / sr));
        }
        chosen->target = g;
        chosen->attackStep = g / (float) (sr * 0.0015);
        chosen->active = true;
    }

    void release (Voice& v, float t)
    {
        v.releasing = true;
        v.damping = false;
        v.target = 0.0f;
        v.releaseFactor = factorFor (v.note, t);
    }

    float factorFor (int note, float t) const
    {
        if (note > 88)
            t = 0.18f;
        return (float) std::exp (-1.0 / (std::max (0.25 * t, 0.005) * sr));
    }

    // Half-pedalling stretches the release by 1 / (1 - x)^2, x the depth's way from 20 to 100.
    float dampSeconds() const
    {
        if (depth <= 20)
            return preset.release;
        const float x = (float) (depth - 20) / 80.0f;
        const float free = 1.0f - x;
        return preset.release * (1.0f / (free * free));
    }

    void damp (Voice& v)
    {
        release (v, dampSeconds());
        v.damping = true;
        v.dampedFrom = v.level;
    }

    void keyUp (int n)
    {
        keyDown[n] = false;
        if (depth < 100 && ! sostenutoKeys[n])
            for (auto& v : voices)
                if (v.active && ! v.releasing && v.note == n)
                    damp (v);
    }

    std::shared_ptr<orevan::Library> library;
    double sr = engineRate;
    InstrumentPreset preset;
    std::array<Voice, 64> voices {};
    bool keyDown[128] {};
    bool sostenutoKeys[128] {};
    int depth = 0;
    bool sostenuto = false, soft = false;
    float bend = 0.0f, mod = 0.0f;
    double phase = 0.0;
    LowpassBiquad filterL, filterR;
    float send = 0.0f, dry = 1.0f;
    juce::Reverb reverbUnit;
};

struct TimedEvent
{
    int frame;
    std::array<uint8_t, 3> bytes;
};

// A dense pedalled passage with bends, vibrato, repeated keys, stealing, top notes and
// all-notes-off, at uneven event positions.
std::vector<TimedEvent> denseScript (int totalFrames, unsigned seed, bool allPedals)
{
    std::mt19937 random (seed);
    std::vector<TimedEvent> events;
    std::vector<int> held;
    for (int frame = 0; frame < totalFrames; frame += 1 + (int) (random() % 700))
    {
        const int kind = (int) (random() % 100);
        if (kind < 55)
        {
            const int note = 15 + (int) (random() % 100);
            events.push_back ({ frame, { 0x90, (uint8_t) note, (uint8_t) (1 + random() % 127) } });
            held.push_back (note);
        }
        else if (kind < 80 && ! held.empty())
        {
            const size_t which = random() % held.size();
            events.push_back ({ frame, { 0x80, (uint8_t) held[which], 64 } });
            held.erase (held.begin() + (long) which);
        }
        else if (kind < 88 && allPedals)
        {
            // Half-pedalling, quick re-pedalling, sostenuto and the soft pedal.
            const int pedalKind = (int) (random() % 6);
            if (pedalKind < 2)
                events.push_back ({ frame, { 0xB0, 64, (uint8_t) (random() % 128) } });
            else if (pedalKind == 2)
            {
                events.push_back ({ frame, { 0xB0, 64, 0 } });
                events.push_back ({ frame + (int) (random() % 6000), { 0xB0, 64, 127 } });
            }
            else if (pedalKind == 3)
                events.push_back ({ frame, { 0xB0, 66, (uint8_t) (random() % 2 ? 127 : 0) } });
            else if (pedalKind == 4)
                events.push_back ({ frame, { 0xB0, 67, (uint8_t) (random() % 2 ? 127 : 0) } });
            else
                events.push_back ({ frame, { 0xB0, (uint8_t) (124 + random() % 4), 0 } });
        }
        else if (kind < 88)
            events.push_back ({ frame, { 0xB0, 64, (uint8_t) (random() % 2 ? 127 : 0) } });
        else if (kind < 94)
            events.push_back ({ frame, { 0xE0, (uint8_t) (random() % 128), (uint8_t) (random() % 128) } });
        else if (kind < 99)
            events.push_back ({ frame, { 0xB0, 1, (uint8_t) (random() % 128) } });
        else
            events.push_back ({ frame, { 0xB0, 123, 0 } });
    }
    std::stable_sort (events.begin(), events.end(), [] (const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return events;
}

template <typename Engine>
std::vector<float> renderScript (Engine& engine, const std::vector<TimedEvent>& events, int totalFrames, int blockSize)
{
    std::vector<float> out ((size_t) totalFrames * 2, 0.0f);
    float* left = out.data();
    float* right = out.data() + totalFrames;
    size_t next = 0;
    const juce::ScopedNoDenormals noDenormals;
    for (int blockStart = 0; blockStart < totalFrames; blockStart += blockSize)
    {
        const int blockEnd = std::min (blockStart + blockSize, totalFrames);
        engine.prepareBlock();
        int reached = blockStart;
        for (; next < events.size() && events[next].frame < blockEnd; ++next)
        {
            if (events[next].frame > reached)
            {
                engine.render (left + reached, right + reached, events[next].frame - reached);
                reached = events[next].frame;
            }
            engine.handleEvent (events[next].bytes.data(), 3);
        }
        if (blockEnd > reached)
            engine.render (left + reached, right + reached, blockEnd - reached);
    }
    return out;
}

struct ReferenceCase
{
    const char* name;
    LibraryShape shape;
    int blockSize;
    unsigned seed;
    bool allPedals = false;
};
void PrintTo (const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class SoundEngineReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P (SoundEngineReference, MatchesPlainRendering)
{
    const auto c = GetParam();
    auto library = makeLibrary (c.shape);
    const int totalFrames = (int) (3.0 * engineRate);
    const auto events = denseScript (totalFrames, c.seed, c.allPedals);

    SoundEngine engine (library);
    engine.setSampleRate (engineRate);
    engine.ensureCapacity (8192);
    engine.setPendingPreset (grandPreset());
    engine.volume = 0.68f;
    engine.reverb = 0.22f;
    engine.tone = 0.64f;
    ReferenceEngine reference (library);

    const auto fast = renderScript (engine, events, totalFrames, c.blockSize);
    const auto plain = renderScript (reference, events, totalFrames, c.blockSize);

    float peak = 0.0f, worst = 0.0f;
    for (size_t i = 0; i < fast.size(); ++i)
    {
        peak = std::max (peak, std::abs (plain[i]));
        worst = std::max (worst, std::abs (fast[i] - plain[i]));
    }
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (worst, 1e-5f) << "peak " << peak;
}

INSTANTIATE_TEST_SUITE_P (Passages, SoundEngineReference,
                          ::testing::Values (ReferenceCase { "Stereo48k", { 30000, 48000.0, 2, 0.0 }, 512, 1 },
                                             ReferenceCase { "Recorded44k", { 30000, 44100.0, 2, 0.7 }, 256, 2 },
                                             ReferenceCase { "Mono96kOddBlocks", { 40000, 96000.0, 1, 12.25 }, 333, 3 },
                                             ReferenceCase { "ShortRecordings", { 3000, 48000.0, 2, 0.0 }, 4096, 4 },
                                             ReferenceCase { "AllPedals48k", { 30000, 48000.0, 2, 0.0 }, 512, 5, true },
                                             ReferenceCase { "AllPedals44kOddBlocks", { 40000, 44100.0, 2, 0.7 }, 333, 6, true }));

} // namespace
