// The sample voices: which recording a key plays and at what rate, the attack, the
// release and the pedal, repeated keys, stealing, the bend and vibrato, the preset, and the
// voice loop's variants.

#include "SoundEngineSupport.h"
#include "common/Exact.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

using tessarel::EngineControls;
using tessarel::InstrumentPreset;
using tessarel::SoundEngine;
using tessarel::Voice;
using namespace tessarel::testing;

namespace
{

// Pairs a MIDI velocity with the index of the velocity layer the test expects it to play. The
// instantiated values sit on both sides of each layer border, so 40 and 41 straddle the first
// border.
struct LayerCase
{
    int velocity;
    int layer;
};
// gtest finds this overload by argument-dependent lookup and uses it to name each parameter in
// test names and failure output, instead of printing raw bytes.
void PrintTo (const LayerCase& c, std::ostream* os) { *os << "velocity " << c.velocity << " plays layer " << c.layer; }

// Combines the shared SoundEngineTest setup, with its default library shape, with a LayerCase
// parameter.
class SoundEngineLayers : public SoundEngineTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P (SoundEngineLayers, VelocitySelectsLayer)
{
    // The expected voice points at the chosen layer's recording for key 60. Its velocity is the
    // MIDI value scaled by 1/127, so 100 gives about 0.787.
    const auto [velocity, layer] = GetParam();
    noteOn (engine, 60, velocity);
    const auto* voice = findVoice (engine, 60, false);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->sample, recordingFor (*library, layer, 60));
    EXPECT_FLOAT_EQ (voice->velocity, velocity / 127.0f);
}

// Both ends of each of the four layers are listed. An off-by-one at any border (40/41, 69/70,
// 99/100) fails exactly one case, and 1 and 127 cover the MIDI extremes.
INSTANTIATE_TEST_SUITE_P (Boundaries, SoundEngineLayers,
                          ::testing::Values (LayerCase { 1, 0 }, LayerCase { 40, 0 }, LayerCase { 41, 1 },
                                             LayerCase { 69, 1 }, LayerCase { 70, 2 }, LayerCase { 99, 2 },
                                             LayerCase { 100, 3 }, LayerCase { 127, 3 }));

TEST_F (SoundEngineTest, FullVelocityNoteAttacksInOnePointFiveMillisecondsAndPlaysToTheEnd)
{
    // Velocity 127 falls in layer 3, the top layer, as the layer cases above show.
    noteOn (engine, 60, 127);
    const auto* voice = findVoice (engine, 60, false);
    ASSERT_NE (voice, nullptr);
    const auto* recording = recordingFor (*library, 3, 60);
    EXPECT_EQ (voice->sample, recording);
    // In the default shape, an increment of exactly 1.0 means key 60 plays its recording at the
    // recording's own pitch, one frame per output frame.
    EXPECT_EQ (voice->increment, 1.0);
    EXPECT_EQ (voice->position, recording->startOffset);
    // The voice starts silent and ramps toward a target of 0.9 rather than jumping to it.
    EXPECT_EQ (voice->level, 0.0f);
    EXPECT_FLOAT_EQ (voice->target, 0.9f);

    // 1.5 ms at 48 kHz is 72 frames; the 72 float steps may land a hair short of the
    // target, and the next frame settles on it exactly.
    renderFrames (71);
    // The attack is linear in frames. After 71 of the 72 frames the level is 0.9 × 71 / 72 ≈
    // 0.8875.
    EXPECT_NEAR (voice->level, 0.9f * 71 / 72, 1e-5);
    renderFrames (1);
    EXPECT_NEAR (voice->level, 0.9f, 1e-6);
    renderFrames (1);
    // Exact equality checks that the level snaps onto the target, not merely near it.
    EXPECT_EQ (voice->level, voice->target);

    // The voice stops when its read position reaches the last four (silent) frames.
    const int playable = recording->audio.getNumSamples() - 3;
    // So far 71 + 1 + 1 = 73 frames have been rendered, so after playable − 73 more the total is
    // playable. At one frame per step the position lands exactly on playable, and the voice is
    // still active.
    renderFrames (playable - 73);
    EXPECT_TRUE (voice->active);
    EXPECT_EQ (voice->position, (double) playable);
    // One more step carries the position past playable, which frees the voice and leaves none
    // active.
    renderFrames (1);
    EXPECT_FALSE (voice->active);
    EXPECT_EQ (engine.countActiveVoices(), 0);
}

// Holds a key, the root note of the recording it should play from, and the signed distance between
// them in semitones.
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
    // The expected increment in this suite includes the factor 44100/48000. It matches the 44100.0
    // in this shape against the engine's 48 kHz.
    SoundEnginePitch() : SoundEngineTest (LibraryShape { 24000, 44100.0, 2, 0.0 }) {}
};

TEST_P (SoundEnginePitch, NotePlaysNearestRecordingAtEqualTemperedRate)
{
    const auto [note, root, semitones] = GetParam();
    noteOn (engine, note, 100);
    const auto* voice = findVoice (engine, note, false);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->sample->rootNote, root);
    // Note 61 from root 60 gives 2^(1/12) × 44100 / 48000 ≈ 1.05946 × 0.91875 ≈ 0.97338 frames per
    // output frame.
    EXPECT_NEAR (voice->increment, std::pow (2.0, semitones / 12.0) * 44100.0 / 48000.0, 1e-12);

    // No bend, no vibrato: the position moves by exactly the increment per frame.
    const double before = voice->position;
    renderFrames (1000);
    // The sum of 1000 steps in double is expected to agree within 1e-9, so no per-frame rounding
    // may creep in.
    EXPECT_NEAR (voice->position - before, 1000 * voice->increment, 1e-9);
}

// 62 plays from 63 one semitone down rather than from 60 two up, so the nearer root wins. Keys 0
// and 127 lie beyond the roots listed and reach the lowest and highest ones, 21 and 108, at −21
// and +19 semitones.
INSTANTIATE_TEST_SUITE_P (Keys, SoundEnginePitch,
                          ::testing::Values (PitchCase { 60, 60, 0 }, PitchCase { 61, 60, 1 }, PitchCase { 62, 63, -1 },
                                             PitchCase { 22, 21, 1 }, PitchCase { 23, 24, -1 },
                                             PitchCase { 0, 21, -21 }, PitchCase { 127, 108, 19 }));

TEST_F (SoundEngineTest, PedalHoldsReleasedKeysAndLiftingReleasesOnlyKeysThatAreUp)
{
    // With the pedal down first, letting key 60 go must not release its voice.
    pedal (engine, true);
    noteOn (engine, 60, 90);
    noteOn (engine, 64, 90);
    noteOff (engine, 60);
    renderFrames (256);
    ASSERT_NE (findVoice (engine, 60, false), nullptr);  // still sounding under the pedal
    // The dampers track key state apart from the voices: key 60 reads as up while its voice is
    // still held.
    EXPECT_FALSE (engine.getDampers().isKeyDown (60));
    EXPECT_TRUE (engine.getDampers().isKeyDown (64));

    // Lifting the pedal releases only voices whose keys are up. Key 60 gets the 0.25 × 0.45 =
    // 0.1125 s time constant that the grand preset case expects for a key let go, while 64 stays
    // held.
    pedal (engine, false);
    EXPECT_FALSE (engine.getDampers().isSustainHeld());
    const auto* released = findVoice (engine, 60, true);
    ASSERT_NE (released, nullptr);
    EXPECT_FLOAT_EQ (released->releaseFactor, releaseFactorFor (0.25 * 0.45));
    EXPECT_NE (findVoice (engine, 64, false), nullptr);
}

TEST_F (SoundEngineTest, RepeatedKeyCutsThePreviousSoundAndOverlapsBriefly)
{
    noteOn (engine, 60, 90);
    renderFrames (500);
    // The second note-on for a sounding key releases the old voice and starts a new one instead of
    // retriggering the old one.
    noteOn (engine, 60, 90);
    const auto* old = findVoice (engine, 60, true);
    ASSERT_NE (old, nullptr);
    EXPECT_FLOAT_EQ (old->releaseFactor, releaseFactorFor (0.005));  // a 10 ms request: the 5 ms floor
    ASSERT_NE (findVoice (engine, 60, false), nullptr);
    EXPECT_EQ (engine.countActiveVoices(), 2);

    // 5 ms time constant from about 0.8: below -80 dB within about 45 ms.
    renderFrames ((int) (0.05 * engineRate));
    // After 2400 frames (0.05 s at 48 kHz) the old voice has dropped out and only the new one
    // remains.
    EXPECT_EQ (engine.countActiveVoices(), 1);
}

TEST_F (SoundEngineTest, StealingTakesTheVoiceQuietestNowWhetherHeldOrReleasing)
{
    // 64 held voices, the top two clearly the quietest: note 93, then 92.
    for (int i = 0; i < SoundEngine::numVoices; ++i)
        noteOn (engine, 30 + i, i == 63 ? 10 : i == 62 ? 20 : 127 - i);
    renderFrames (200);
    // 200 frames let the attacks settle, so the comparison uses the current levels rather than
    // start-up ramps.
    ASSERT_EQ (engine.countActiveVoices(), SoundEngine::numVoices);

    engine.prepareBlock (typicalControls);
    // Every voice is busy, so key 20 must take the voice of key 93, which was played at velocity
    // 10 and is the quietest.
    noteOn (engine, 20, 100);
    EXPECT_EQ (findVoice (engine, 30 + 63, false), nullptr);
    EXPECT_NE (findVoice (engine, 20, false), nullptr);

    // A key let go a moment ago is still loud: the quietest held note goes before it.
    noteOff (engine, 30);  // loudest
    renderFrames (10);
    engine.prepareBlock (typicalControls);
    // Key 30, let go ten frames ago, is releasing from the loudest level and still sounds. Key 92,
    // at velocity 20, is now the quietest, so its voice is the one taken and the count stays at
    // 64.
    noteOn (engine, 21, 100);
    EXPECT_NE (findVoice (engine, 30, true), nullptr);
    EXPECT_EQ (findVoice (engine, 92, false), nullptr);
    EXPECT_EQ (engine.countActiveVoices(), SoundEngine::numVoices);
}

// Holds the two 7-bit data bytes of a pitch-bend message, least significant first, and the bend in
// semitones it should produce.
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
    // 0xE3 is pitch bend on the fourth MIDI channel, with the LSB before the MSB. The engine is
    // expected to act on it.
    send (engine, { 0xE3, lsb, msb });
    // The 14-bit value runs from 0 to 16383 around 8192 and spans ±2 semitones. Full up is (16383
    // − 8192) / 8192 × 2 ≈ 1.99976, zero is −2, and MSB 0x40 with LSB 0 is the centre, 0.
    EXPECT_NEAR (engine.getPitchBend(), semitones, 1e-5);

    const auto* voice = findVoice (engine, 60, false);
    const double before = voice->position;
    renderFrames (320);
    const float bend = engine.getPitchBend();
    // A zero bend must give a step of exactly 1.0. Otherwise the step is the float exp2 of
    // bend/12, which relies on note 60 playing at a base increment of 1.0 in this shape.
    const double expected = tessarel::exactlyEqual (bend, 0.0f) ? 1.0 : (double) std::exp2 (bend / 12.0f);
    // Over 320 frames the position moves 320 × the factor, so the average step must equal the
    // expected factor bit for bit.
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
    SoundEngine engine (library, untrimmedGrand());
    // Capacity must cover each render call. A call longer than the capacity leaves the output
    // untouched, as a later test shows.
    engine.ensureCapacity (512);
    std::vector<float> left (16), right (16);

    // Controller 1 at its maximum, 127, gives a mod wheel of 1.0, the full vibrato depth.
    send (engine, { 0xB0, 1, 127 });
    EXPECT_FLOAT_EQ (engine.getModWheel(), 1.0f);
    noteOn (engine, 60, 100);
    const auto* voice = findVoice (engine, 60, false);
    ASSERT_NE (voice, nullptr);

    // One second in 16-frame calls; each call sees one pitch factor.
    double lowest = 1e9, highest = -1e9;
    int crossings = 0;
    double previous = 0.0;
    // engineRate / 16 calls of 16 frames each is 3000 calls, one second at 48 kHz.
    for (int call = 0; call < (int) engineRate / 16; ++call)
    {
        const double before = voice->position;
        engine.render (left.data(), right.data(), 16);
        // The average step of a call is turned into semitones. The expected swing of ±0.4 around
        // zero implies a base step of 1.0 here.
        const double semis = 12.0 * std::log2 ((voice->position - before) / 16.0);
        lowest = std::min (lowest, semis);
        highest = std::max (highest, semis);
        // A crossing is counted whenever consecutive calls differ in sign. The first call has no
        // predecessor and is skipped.
        if (call > 0 && (previous < 0.0) != (semis < 0.0))
            ++crossings;
        previous = semis;
    }
    EXPECT_NEAR (highest, 0.4, 0.001);
    EXPECT_NEAR (lowest, -0.4, 0.001);
    EXPECT_NEAR (crossings, 11, 1);  // 5.5 cycles: two crossings each
    // Each 16-frame call advances the phase by 5.5 × 16 / 48000 = 88 / 48000. After 3000 calls
    // that is 5.5 cycles, leaving a phase of 0.5.
    EXPECT_NEAR (engine.getVibratoPhase(), std::fmod (3000 * 88.0 / engineRate, 1.0), 1e-9);
}

// Parametrised over the controller number; both 120 and 123 must behave alike.
class SoundEngineAllOff : public SoundEngineTest, public ::testing::WithParamInterface<int> {};

TEST_P (SoundEngineAllOff, ReleasesEveryVoiceAndLiftsThePedal)
{
    pedal (engine, true);
    noteOn (engine, 60, 90);
    noteOn (engine, 64, 90);
    noteOff (engine, 64);
    noteOn (engine, 67, 90);
    noteOn (engine, 67, 90);  // the first 67 is already releasing
    // The controller value 0 is sent; the test relies only on the controller number.
    send (engine, { 0xB0, GetParam(), 0 });

    // The pedal is lifted along with the notes, so nothing stays sustained afterwards.
    EXPECT_FALSE (engine.getDampers().isSustainHeld());
    for (int note : { 60, 64, 67 })
        EXPECT_FALSE (engine.getDampers().isKeyDown (note));
    int releasing = 0;
    for (int i = 0; i < SoundEngine::numSlots; ++i)
    {
        const auto& v = engine.getVoice (i);
        if (! v.active)
            continue;
        EXPECT_TRUE (v.releasing);
        // Every voice, whether held, pedal-held or already releasing after a repeat, now uses the
        // same 12.5 ms time constant.
        EXPECT_FLOAT_EQ (v.releaseFactor, releaseFactorFor (0.0125));
        ++releasing;
    }
    // There are four voices: 60, 64 (held by the pedal after key up), and both 67s.
    EXPECT_EQ (releasing, 4);
}

INSTANTIATE_TEST_SUITE_P (Controllers, SoundEngineAllOff, ::testing::Values (120, 123));

// Holds a label for SCOPED_TRACE and the action that lets key 89 go.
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
        // Controller 120 clears the previous case's voices, and a second of rendering lets them
        // finish, so findVoice meets only the new 89.
        send (engine, { 0xB0, 120, 0 });
        renderFrames (48000);
        noteOn (engine, 89, 100);
        c.release (engine);
        const auto* voice = findVoice (engine, 89, true);
        ASSERT_NE (voice, nullptr);
        // Elsewhere key up gives 0.1125 s, a repeat 0.005 s and all notes off 0.0125 s. Above key
        // 88 every one of these becomes 0.045 s.
        EXPECT_FLOAT_EQ (voice->releaseFactor, releaseFactorFor (0.045));
    }

    // Note 88 still follows the request.
    send (engine, { 0xB0, 120, 0 });
    noteOn (engine, 88, 100);
    noteOff (engine, 88);
    // Key 88 sits at the border and still gets the ordinary key-up constant of 0.1125 s.
    EXPECT_FLOAT_EQ (findVoice (engine, 88, true)->releaseFactor, releaseFactorFor (0.25 * 0.45));
}

TEST_F (SoundEngineTest, RenderLongerThanCapacityLeavesOutputUntouched)
{
    noteOn (engine, 60, 100);
    std::vector<float> l (9000, 0.25f), r (9000, -0.25f);
    // The fixture's capacity is below 9000, so this call does nothing. The buffers keep their fill
    // values and the voice does not advance.
    engine.render (l.data(), r.data(), 9000);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (tessarel::exactlyEqual (l[i], 0.25f) && tessarel::exactlyEqual (r[i], -0.25f));
    EXPECT_EQ (findVoice (engine, 60, false)->position, 0.0);

    // Growing the capacity makes the same call render. A later smaller request leaves the capacity
    // at 9000, so capacity only grows.
    engine.ensureCapacity (9000);
    EXPECT_EQ (engine.getCapacity(), 9000);
    engine.render (l.data(), r.data(), 9000);
    EXPECT_NE (l[1000], 0.25f);
    engine.ensureCapacity (100);
    EXPECT_EQ (engine.getCapacity(), 9000);
}

// Holds a preset and what it should produce: the held level at full velocity, the time constant
// for key up without the pedal, and the output gain at volume 0.5.
struct PresetCase
{
    const char* what;
    InstrumentPreset preset;
    float fullVelocityLevel;
    double releaseTimeConstant;  // of a key let go without the pedal
    float volumeGain;            // at volume 0.5
};
void PrintTo (const PresetCase& c, std::ostream* os) { *os << c.what; }

class SoundEnginePreset : public ::testing::TestWithParam<PresetCase> {};

TEST_P (SoundEnginePreset, SetsTheNotesLevelTheDampersReleaseAndTheOutputGain)
{
    const auto& c = GetParam();
    // The engine is built here rather than by the fixture, so each case starts from its own
    // preset.
    SoundEngine engine (makeLibrary(), c.preset);
    engine.setSampleRate (engineRate);
    engine.ensureCapacity (512);
    engine.prepareBlock ({ 0.5f, 0.22f, 0.64f });
    // The first of the controls is the volume, 0.5, so the gain is 0.5 times the preset's factor.
    EXPECT_FLOAT_EQ (engine.getOutput().getVolumeGain(), c.volumeGain);

    noteOn (engine, 60, 127);
    const auto* held = findVoice (engine, 60, false);
    ASSERT_NE (held, nullptr);
    EXPECT_FLOAT_EQ (held->target, c.fullVelocityLevel);
    noteOff (engine, 60);
    const auto* released = findVoice (engine, 60, true);
    ASSERT_NE (released, nullptr);
    EXPECT_FLOAT_EQ (released->releaseFactor, releaseFactorFor (c.releaseTimeConstant));
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The grand gives level 0.9, key-up 0.1125 s and gain 0.5 × 0.85 = 0.425. NaN fields fall back to
// 0.9, 0.25 × 0.35 s and gain 0.5. Out-of-range fields are bounded, giving level 16, the 5 ms
// floor and gain 8.
INSTANTIATE_TEST_SUITE_P (Presets, SoundEnginePreset,
                          ::testing::Values (PresetCase { "the grand", InstrumentPreset::grand(), 0.9f, 0.25 * 0.45, 0.5f * 0.85f },
                                             PresetCase { "soft and long", { 0.5f, 1.0f, 1.0f }, 0.5f, 0.25, 0.5f },
                                             PresetCase { "not numbers", { notANumber, notANumber, notANumber }, 0.9f, 0.25 * 0.35, 0.5f },
                                             PresetCase { "out of range", { 40.0f, -2.0f, 40.0f }, 16.0f, 0.005, 8.0f }));

TEST_F (SoundEngineTest, SampleRateChangeSilencesVoicesAndRetunesTheToneFilters)
{
    noteOn (engine, 60, 100);
    // Changing rate silences every voice at once rather than releasing it.
    engine.setSampleRate (44100.0);
    EXPECT_EQ (engine.countActiveVoices(), 0);

    // The tone stays where it was, its filters now tuned for the new rate.
    SoundEngine fresh (library, untrimmedGrand());
    fresh.setSampleRate (44100.0);
    fresh.prepareBlock (typicalControls);
    EXPECT_EQ (engine.getOutput().getToneFilter().b0, fresh.getOutput().getToneFilter().b0);
    EXPECT_EQ (engine.getOutput().getToneFilter().a1, fresh.getOutput().getToneFilter().a1);
    EXPECT_EQ (engine.getOutput().getToneFilter().a2, fresh.getOutput().getToneFilter().a2);
}

TEST_F (SoundEngineTest, MissingLayerLeavesTheNoteSilent)
{
    auto partial = std::make_shared<orevan::Library> (juce::File());
    auto set = std::make_unique<orevan::SampleSet>();
    set->samples.push_back (middleC (1000));
    partial->addSet ("grand_v16", std::move (set));
    // grand_v8 exists but is empty, and grand_v4 is absent. Key 60 at 127 finds its recording in
    // grand_v16.
    partial->addSet ("grand_v8", std::make_unique<orevan::SampleSet>());

    SoundEngine sparse (partial, untrimmedGrand());
    sparse.ensureCapacity (512);
    noteOn (sparse, 60, 127);
    noteOn (sparse, 61, 20);  // no grand_v4
    noteOn (sparse, 62, 50);  // grand_v8 is empty
    // Only the full-velocity note starts a voice. The key without a recording is still marked down
    // in the dampers.
    EXPECT_EQ (sparse.countActiveVoices(), 1);
    EXPECT_TRUE (sparse.getDampers().isKeyDown (61));
}

//==============================================================================
// The voice loop's variants

TEST (VoiceKernels, EveryVariantRendersTheSameBitsAsTheScalarLoop)
{
    // A fixed seed makes each trial repeat the same way on every run.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> a (5000), b (5000);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = noise (random);
        b[i] = noise (random);
    }
    // The end of end = size − 3 keeps the four taps, from idx − 1 to idx + 2, inside the buffer.
    const tessarel::VoiceSource source { a.data(), b.data(), (double) a.size() - 3 };

    std::vector<float> levels (300);
    // This is a decaying envelope with one level per frame, from 0.9 down to about 0.9 × e^−3 ≈
    // 0.045.
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = 0.9f * std::exp (-0.01f * (float) i);

    // bestVoiceKernel is listed too, so whichever variant gets picked at run time is checked.
    const tessarel::VoiceKernel* kernels[] { &tessarel::sse2VoiceKernel(), &tessarel::avxVoiceKernel(), &tessarel::windowVoiceKernel(), &tessarel::wideVoiceKernel(),
                                             &tessarel::bestVoiceKernel() };
    for (int trial = 0; trial < 400; ++trial)
    {
        // From the very start, from the middle, and up to the end of the recording; at the
        // steps a piano plays at, and at the larger ones of a low sample rate.
        const double start = trial % 4 == 0 ? std::uniform_real_distribution<double> (0.0, 3.0) (random)
                           : trial % 4 == 1 ? std::uniform_real_distribution<double> (source.end - 300.0, source.end) (random)
                                            : std::uniform_real_distribution<double> (1.0, 4000.0) (random);
        // Every fifth run is a note at its recording's own pitch, from a whole sample.
        const bool onSamples = trial % 5 == 4;
        const double step = onSamples     ? 1.0
                          : trial % 3 == 0 ? std::uniform_real_distribution<double> (1.6, 2.5) (random)
                                           : std::uniform_real_distribution<double> (0.5, 1.6) (random);
        const double p0 = onSamples ? std::floor (start) : start;
        // framesBeforeEnd trims the random request, below 300, so no frame reads past end. count
        // may be zero near the end.
        const int count = tessarel::framesBeforeEnd (source, p0, step, (int) (random() % 300));
        const bool steady = trial % 2 == 0;

        auto run = [&] (const tessarel::VoiceKernel& kernel)
        {
            // The output is prefilled with 0.25, so a kernel must add into it. The left channel is
            // the first 300 floats and the right the last 300, which also catches writes past
            // count.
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
            // At idx 0 the first tap repeats sample 0 instead of reading before the buffer. With f
            // = 0 the cubic gives exactly x1.
            const float x0 = a[(size_t) std::max (idx - 1, 0)], x1 = a[(size_t) idx], x2 = a[(size_t) idx + 1], x3 = a[(size_t) idx + 2];
            const float c1 = 0.5f * (x2 - x0);
            const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
            const float c3 = 1.5f * (x1 - x2) + 0.5f * (x3 - x0);
            // This is the cubic in Horner form: c1, c2 and c3 are the slope, curvature and cubic
            // terms built from the four taps.
            const float value = ((c3 * f + c2) * f + c1) * f + x1;
            const float level = steady ? 0.7f : levels[(size_t) k];
            // Only the left channel is checked against the formula. The 2e-6 allows for the
            // kernels' own order of float operations.
            ASSERT_NEAR (expected[(size_t) k], 0.25f + value * level, 2e-6f) << "frame " << k;
        }
    }
    // The chosen variant must be one of the vector loops, never the scalar loop.
    EXPECT_STRNE (tessarel::bestVoiceKernel().name, "scalar");
}

// Two takes of one note at one step, the second some whole samples ahead of or behind the
// first: every variant gives the scalar loop's bits, with the takes held alike or not, and
// the pair sums exactly what the two takes give when mixed one after the other wherever
// both read positions are exact (steps and starts in quarters).
TEST (VoiceKernels, ATakePlayedAlongSharesTheMainTakesInterpolationInEveryVariant)
{
    std::mt19937 random (31);
    std::uniform_real_distribution<float> noise (-0.7f, 0.7f);
    const auto recording = [&] (int frames)
    {
        // Each take is two channels of uniform noise, with a length that is given.
        orevan::NoteSample take;
        take.audio.setSize (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                take.audio.setSample (c, i, noise (random));
        return take;
    };
    const orevan::NoteSample mainFloats = recording (4000), alongFloats = recording (4400);
    // Copies made compact hold the same audio as 16-bit integers, so the float and compact forms
    // of each take can be paired.
    orevan::NoteSample mainCompact = mainFloats, alongCompact = alongFloats;
    mainCompact.makeCompact();
    alongCompact.makeCompact();

    // A float take supplies its channel pointers. A compact one leaves those null and sets left16,
    // right16 and scale instead. In both cases end is frames − 3.
    const auto sourceOf = [] (const orevan::NoteSample& take)
    {
        if (! take.isCompact())
            return tessarel::VoiceSource { take.audio.getReadPointer (0), take.audio.getReadPointer (1),
                                           (double) take.audio.getNumSamples() - 3.0 };
        tessarel::VoiceSource source { nullptr, nullptr, (double) take.getNumFrames() - 3.0 };
        source.left16 = take.compactChannel (0);
        source.right16 = take.compactChannel (1);
        source.scale = take.compactScale;
        return source;
    };
    const tessarel::VoiceSource mains[] { sourceOf (mainFloats), sourceOf (mainCompact) };
    const tessarel::VoiceSource alongs[] { sourceOf (alongFloats), sourceOf (alongCompact) };

    std::vector<float> levels (300), alongLevels (300);
    for (size_t i = 0; i < levels.size(); ++i)
    {
        levels[i] = 0.9f * std::exp (-0.01f * (float) i);
        alongLevels[i] = levels[i] * 0.37f;
    }

    const tessarel::VoiceKernel* kernels[] { &tessarel::sse2VoiceKernel(), &tessarel::avxVoiceKernel(),
                                             &tessarel::windowVoiceKernel(), &tessarel::wideVoiceKernel() };
    const auto& scalar = tessarel::scalarVoiceKernel();
    for (int trial = 0; trial < 400; ++trial)
    {
        const auto& main = mains[trial % 2];
        // The main take is float or compact on alternate trials, and the along take switches every
        // two, so all four pairings recur every four trials.
        const auto& along = alongs[(trial / 2) % 2];
        const bool exact = trial % 3 == 0;
        const bool onSamples = trial % 5 == 4;
        // The along take reads at p0 + offset, which runs from 40 samples behind the main take to
        // 300 ahead.
        const int offset = std::uniform_int_distribution<int> (-40, 300) (random);

        // From the start of either take, from the middle, and up to the nearer end.
        const double earliest = std::max (0.0, (double) -offset);
        const double end = std::min (main.end, along.end - offset);
        double p0 = trial % 4 == 0 ? earliest + std::uniform_real_distribution<double> (0.0, 3.0) (random)
                  : trial % 4 == 1 ? std::uniform_real_distribution<double> (end - 300.0, end) (random)
                                   : std::uniform_real_distribution<double> (earliest, 3000.0) (random);
        double step = trial % 3 == 1 ? std::uniform_real_distribution<double> (1.6, 2.5) (random)
                                     : std::uniform_real_distribution<double> (0.5, 1.6) (random);
        if (exact)
        {
            // Quarters are exact binary fractions, so p0 + k × step carries no rounding in double
            // and both takes read exact positions.
            p0 = std::floor (p0 * 4.0) / 4.0;
            step = std::round (step * 4.0) / 4.0;
        }
        if (onSamples)
        {
            p0 = std::floor (p0);
            step = 1.0;
        }
        const int limit = (int) (random() % 300);
        // count is trimmed first by the main take's end, then by the along take's end shifted by
        // offset.
        const int count = tessarel::framesBeforeEnd (tessarel::alongEnd (along, offset), p0, step,
                                                     tessarel::framesBeforeEnd (main, p0, step, limit));
        const bool steady = trial % 2 == 0;

        const auto pair = [&] (const tessarel::VoiceKernel& kernel)
        {
            std::vector<float> out (600, 0.125f);
            if (steady)
                kernel.mixPairSteady (main, along, offset, p0, step, count, 0.8f, 0.3f, out.data(), out.data() + 300);
            else
                kernel.mixPairEnvelope (main, along, offset, p0, step, count, levels.data(), alongLevels.data(),
                                        out.data(), out.data() + 300);
            return out;
        };

        const auto expected = pair (scalar);
        for (const auto* kernel : kernels)
            ASSERT_EQ (pair (*kernel), expected) << kernel->name << " trial " << trial;

        if (exact || onSamples)
        {
            std::vector<float> apart (600, 0.125f);
            if (steady)
            {
                // Here the along take is mixed alone at p0 + offset with its own level, into the
                // same buffers after the main take.
                scalar.mixSteady (main, p0, step, count, 0.8f, apart.data(), apart.data() + 300);
                scalar.mixSteady (along, p0 + offset, step, count, 0.3f, apart.data(), apart.data() + 300);
            }
            else
            {
                scalar.mixEnvelope (main, p0, step, count, levels.data(), apart.data(), apart.data() + 300);
                scalar.mixEnvelope (along, p0 + offset, step, count, alongLevels.data(), apart.data(), apart.data() + 300);
            }
            ASSERT_EQ (expected, apart) << "trial " << trial;
        }
    }
}

} // namespace

// A recording held as 16-bit integers plays as its floats do, within its rounding: each
// sample is off by at most half a step (the peak over 65534, give or take a float product's
// rounding), and the cubic's four taps weigh at most 1.25 in all. Every variant of the loop
// gives the same bits for it.
TEST (VoiceKernels, ACompactRecordingPlaysAsItsFloatsWithinItsRounding)
{
    // The seed differs from the other tests, so this one draws its own noise.
    std::mt19937 random (23);
    std::uniform_real_distribution<float> noise (-0.6f, 0.6f);
    orevan::NoteSample take;
    take.audio.setSize (2, 6000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5996; ++i)
            take.audio.setSample (c, i, noise (random));
    // The last four frames of each channel are cleared, leaving the silent tail that end = frames
    // − 3 reads into.
    take.audio.clear (0, 5996, 4);
    take.audio.clear (1, 5996, 4);
    // The larger peak of the two channels sets the 16-bit step. Half a step is peak/65534, about
    // 9.2e-6 for a peak of 0.6.
    const float peak = std::max (take.audio.getMagnitude (0, 0, 6000), take.audio.getMagnitude (1, 0, 6000));
    const orevan::NoteSample floats = take;
    take.makeCompact();
    ASSERT_TRUE (take.isCompact());
    EXPECT_EQ (take.audio.getNumSamples(), 0);  // the floats are let go of
    EXPECT_EQ (take.getNumFrames(), 6000);
    EXPECT_EQ (take.getNumChannels(), 2);
    // This is 2 channels × 6000 frames of 16-bit values.
    EXPECT_EQ (take.compact.size(), 12000u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 6000; i += 7)
            ASSERT_NEAR (take.getSample (c, i), floats.audio.getSample (c, i), peak / 65534.0f + peak * 1.2e-7f) << i;

    tessarel::VoiceSource compact { nullptr, nullptr, 6000.0 - 3.0 };
    compact.left16 = take.compactChannel (0);
    compact.right16 = take.compactChannel (1);
    compact.scale = take.compactScale;
    const tessarel::VoiceSource wide { floats.audio.getReadPointer (0), floats.audio.getReadPointer (1), 6000.0 - 3.0 };

    std::vector<float> levels (300);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = 0.9f * std::exp (-0.01f * (float) i);

    // The scalar loop is listed as well, so the compact path is also checked for repeatable
    // results against itself.
    const tessarel::VoiceKernel* kernels[] { &tessarel::scalarVoiceKernel(), &tessarel::sse2VoiceKernel(),
                                             &tessarel::avxVoiceKernel(), &tessarel::windowVoiceKernel(), &tessarel::wideVoiceKernel() };
    for (int trial = 0; trial < 200; ++trial)
    {
        const double p0 = trial % 4 == 0 ? std::uniform_real_distribution<double> (0.0, 3.0) (random)
                        : trial % 4 == 1 ? std::uniform_real_distribution<double> (compact.end - 300.0, compact.end) (random)
                                         : std::uniform_real_distribution<double> (1.0, 5000.0) (random);
        const double step = trial % 3 == 0 ? std::uniform_real_distribution<double> (1.6, 2.5) (random)
                                           : std::uniform_real_distribution<double> (0.5, 1.6) (random);
        const int count = tessarel::framesBeforeEnd (compact, p0, step, (int) (random() % 300));
        const bool steady = trial % 2 == 0;
        const auto run = [&] (const tessarel::VoiceKernel& kernel, const tessarel::VoiceSource& source)
        {
            std::vector<float> out (600, 0.0f);
            if (steady)
                kernel.mixSteady (source, p0, step, count, 0.8f, out.data(), out.data() + 300);
            else
                kernel.mixEnvelope (source, p0, step, count, levels.data(), out.data(), out.data() + 300);
            return out;
        };

        const auto expected = run (tessarel::scalarVoiceKernel(), compact);
        for (const auto* kernel : kernels)
            ASSERT_EQ (run (*kernel, compact), expected) << kernel->name << " trial " << trial;

        // The same trial played from the floats is the reference the compact result must stay
        // near.
        const auto reference = run (tessarel::scalarVoiceKernel(), wide);
        for (int k = 0; k < count; ++k)
        {
            const float level = steady ? 0.8f : levels[(size_t) k];
            // For a peak of 0.6 at level 0.8 the bound is 1.25 × 0.6 / 65534 × 0.8 ≈ 9.2e-6, plus
            // 1e-6 for float rounding.
            const float bound = 1.25f * peak / 65534.0f * level + 1e-6f;
            ASSERT_NEAR (expected[(size_t) k], reference[(size_t) k], bound) << "frame " << k << " trial " << trial;
            // The right channel lives 300 floats further on in the same buffer.
            ASSERT_NEAR (expected[(size_t) k + 300], reference[(size_t) k + 300], bound) << "frame " << k << " trial " << trial;
        }
    }
}
