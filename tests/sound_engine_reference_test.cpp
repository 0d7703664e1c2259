// The engine's loop is shaped for speed; this reference renders the instrument the plain
// way, one voice and one frame at a time with every rule written out, and the two must
// agree to within rounding. Which takes a key press plays, and at what gains, it asks the
// touch (tested on its own); the synthetic piano has no release takes.

#include "SoundEngineSupport.h"
#include "common/Exact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using tessarel::EngineControls;
using tessarel::InstrumentPreset;
using tessarel::LowpassBiquad;
using tessarel::SoundEngine;
using tessarel::Voice;
using namespace tessarel::testing;

namespace
{

// Renders the instrument a second, plain way and checks that the engine's optimised loop gives the
// same samples. ReferenceEngine keeps per-voice state, key and pedal state, a tone filter and a
// reverb, and works frame by frame with each rule written out. denseScript makes a seeded, random
// but repeatable MIDI passage. renderScript drives either engine through the same three calls:
// prepareBlock once per block, then handleEvent at each event's frame, with render filling the
// gaps between events. The parameterised test plays one passage through both engines on the same
// library and requires the largest sample difference to stay under 1e-5.
class ReferenceEngine
{
public:
    // Members are built in declaration order, so the library is already moved in when touch reads
    // its layers, and sr already holds engineRate when the reverb is given its rate.
    ReferenceEngine (std::shared_ptr<orevan::Library> lib, const InstrumentPreset& instrument)
        : library (std::move (lib)), preset (instrument), touch (layersOf (*library))
    {
        reverbUnit.setParameters (tessarel::pianoHallAs<juce::Reverb::Parameters>());
        reverbUnit.setSampleRate (sr);
    }

    // Slot i holds whatever findSet returns for the i-th piano set name, in the order touch
    // expects.
    static std::array<const orevan::SampleSet*, 4> layersOf (const orevan::Library& library)
    {
        std::array<const orevan::SampleSet*, 4> sets {};
        for (size_t i = 0; i < sets.size(); ++i)
            sets[i] = library.findSet (tessarel::pianoSetNames[i]);
        return sets;
    }

    // Runs once per block before its events; the block counter it bumps is what the voice stealing
    // uses to spare notes struck in the current block.
    void prepareBlock (const EngineControls& controls)
    {
        ++block;
        // The tone control sweeps the cutoff exponentially: tone 0 gives 900 Hz, tone 1 gives 900
        // × 22 = 19800 Hz.
        const double cutoff = 900.0 * std::pow (22.0, (double) controls.tone);
        filterL.setLowpass (sr, cutoff, 0.5);
        filterR.setLowpass (sr, cutoff, 0.5);
        send = controls.reverb;
        // The dry path drops as the send rises: a send of 1 leaves 0.65 of the dry signal.
        dry = 1.0f - 0.35f * send;
        volume = controls.volume * preset.outputGain;
    }

    // Always reads three bytes and ignores the length; the channel nibble is masked off, so every
    // channel acts the same.
    void handleEvent (const uint8_t* d, int)
    {
        const int status = d[0] & 0xF0;
        // A note-on with velocity 0 is handled as a key release by the next branch.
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
                // Keys still down, or held by the sostenuto, are left to themselves whatever the
                // sustain does.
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
                    // Pressing the pedal again saves a note that is still ringing: it stops
                    // releasing, and its target becomes its current level so the attack step does
                    // not lift it back up.
                    if (depth >= 100 && ringing)
                    {
                        v.releasing = false;
                        v.damping = false;
                        v.target = v.level;
                    }
                    else if (depth < 100)
                    {
                        const float f = factorFor (v.note, dampSeconds());
                        // A shorter release always applies; a longer one, when the pedal
                        // half-rises, applies only while the note still rings, so a nearly dead
                        // note is not stretched out again.
                        if (f < v.releaseFactor || (f > v.releaseFactor && ringing))
                            v.releaseFactor = f;
                    }
                }
            }
        }
        else if (status == 0xB0 && d[1] == 66)
        {
            // Only the down transition captures keys: the keys held at that moment are the ones
            // the sostenuto keeps, and keys pressed later are not added.
            const bool down = d[2] >= 64;
            if (down && ! sostenuto)
                for (int n = 0; n < 128; ++n)
                    sostenutoKeys[n] = keyDown[n];
            // When the sostenuto lifts, the notes it alone was holding are damped, unless the
            // sustain is fully down.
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
            // All notes off and all sound off clear every pedal and key, and fade every active
            // voice over a 0.05 s release rather than a damp.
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
            // The mode changes lift the keys through keyUp, so the sustain and sostenuto still
            // hold the notes as they would on a real key release.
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
            // The pitch factor is refreshed every 16 frames; i starts at 0 on every call, so each
            // render call begins with a refresh and event positions shift the update points.
            if (i % 16 == 0)
            {
                // Phase moves 88/sr per 16 frames, a vibrato of 88 / 16 = 5.5 Hz, at most 0.4
                // semitones deep with the wheel fully up.
                phase += 88.0 / sr;
                if (phase >= 1.0)
                    phase -= 1.0;
                const float semis = bend + (float) std::sin (2.0 * M_PI * phase) * mod * 0.4f;
                // Without bend or vibrato the factor is exactly 1, so positions advance by the
                // plain increment.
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
            // Both indices come out as 0 for a mono take, so one channel feeds both sides.
            const float* ca = a.getReadPointer (std::min (a.getNumChannels() - 1, 0));
            const float* cb = a.getReadPointer (std::min (a.getNumChannels() - 1, 1));
            const auto* blend = v.blendSample != nullptr ? &v.blendSample->audio : nullptr;
            for (int i = 0; i < n; ++i)
            {
                // The attack rises linearly and never above the target, and a voice already
                // releasing does not rise at all.
                if (! v.releasing && v.level < v.target)
                    v.level = std::min (v.level + v.attackStep, v.target);
                if (v.stolen)
                {
                    // A stolen voice fades linearly and leaves its slot at zero; the break ends
                    // this voice for the rest of the call, so the frame where it ends adds
                    // nothing.
                    v.level -= v.fadeStep;
                    if (v.level <= 0.0f)
                    {
                        v.level = 0.0f;
                        v.active = false;
                        break;
                    }
                }
                else if (v.releasing)
                {
                    // A normal release is exponential and ends once the level falls below 0.0001.
                    v.level *= v.releaseFactor;
                    if (v.level < 0.0001f)
                    {
                        v.active = false;
                        break;
                    }
                }
                const int idx = (int) v.position;
                const int blendIdx = (int) v.blendPosition;
                // Interpolation reads up to two frames past the index, so a voice stops three
                // frames before the end of either its main take or its blend take.
                if (idx >= frames - 3 || (blend != nullptr && blendIdx >= blend->getNumSamples() - 3))
                {
                    v.active = false;
                    break;
                }
                // A four-point Catmull-Rom cubic; at the first frame the point before is clamped
                // to index 0, and a zero fraction returns x1 exactly.
                auto interpolate = [] (const float* d, double position)
                {
                    const int at = (int) position;
                    const float f = (float) (position - at);
                    const float x0 = d[std::max (at - 1, 0)], x1 = d[at], x2 = d[at + 1], x3 = d[at + 2];
                    const float c1 = 0.5f * (x2 - x0);
                    const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
                    const float c3 = 1.5f * (x1 - x2) + 0.5f * (x3 - x0);
                    return ((c3 * f + c2) * f + c1) * f + x1;
                };
                float l = interpolate (ca, v.position) * v.level, r = interpolate (cb, v.position) * v.level;
                if (blend != nullptr)
                {
                    // The neighbouring layer's take, at its share of the level.
                    const int channels = blend->getNumChannels();
                    // blendRatio is the blend gain over the main gain, so once level reaches
                    // mainGain the blend sounds at its own gain and follows the same envelope.
                    const float g = v.level * v.blendRatio;
                    l += interpolate (blend->getReadPointer (0), v.blendPosition) * g;
                    r += interpolate (blend->getReadPointer (std::min (channels - 1, 1)), v.blendPosition) * g;
                    v.blendPosition += ratio[(size_t) i] * v.blendIncrement;
                }
                v.position += ratio[(size_t) i] * v.increment;
                if (v.soft)
                {
                    // The soft pedal's one-pole low-pass filters the voice after main and blend
                    // are summed.
                    v.softLeft += v.softCoefficient * (l - v.softLeft);
                    v.softRight += v.softCoefficient * (r - v.softRight);
                    mixL[(size_t) i] += v.softLeft;
                    mixR[(size_t) i] += v.softRight;
                }
                else
                {
                    mixL[(size_t) i] += l;
                    mixR[(size_t) i] += r;
                }
            }
        }

        std::vector<float> revL ((size_t) n), revR ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            mixL[(size_t) i] = filterL.process (mixL[(size_t) i]);
            mixR[(size_t) i] = filterR.process (mixR[(size_t) i]);
            // The reverb receives half the send, taken after the tone filter.
            revL[(size_t) i] = mixL[(size_t) i] * (send * 0.5f);
            revR[(size_t) i] = mixR[(size_t) i] * (send * 0.5f);
        }
        reverbUnit.processStereo (revL.data(), revR.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // Output is added into the buffers rather than written, so the caller has to pass
            // zeroed memory, as renderScript does.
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

        // Touch picks the takes and gains; when it gives no main take no voice starts, though the
        // key is marked down and the earlier voice of that note is already released.
        const auto strike = touch.strike (n, k, preset.gain);
        if (strike.main == nullptr)
            return;

        // 64 notes sound; beyond them the quietest now that was not struck in this block
        // fades out over 5 ms in a spare slot, the oldest among equals.
        int sounding = 0;
        for (const auto& v : voices)
            sounding += v.active && ! v.stolen;
        // Only voices that are not already being stolen count towards the 64.
        if (sounding >= 64)
        {
            Voice* victim = nullptr;
            // The first pass spares notes struck in this block; the second, run only if the first
            // finds nothing, allows them.
            for (const bool spare : { true, false })
            {
                for (auto& v : voices)
                    if (v.active && ! v.stolen && ! (spare && v.startBlock == block)
                        && (victim == nullptr || v.loudnessNow() < victim->loudnessNow()
                            || (v.loudnessNow() <= victim->loudnessNow() && v.serial < victim->serial)))
                        victim = &v;
                if (victim != nullptr)
                    break;
            }
            victim->releasing = victim->stolen = true;
            victim->damping = false;
            victim->target = 0.0f;
            // The fade takes 5 ms from the current level, 240 frames at 48 kHz; the floor of
            // 0.0001 keeps the step nonzero for a silent victim.
            victim->fadeStep = std::max (victim->level, 0.0001f) / (float) (sr * 0.005);
        }
        Voice* chosen = nullptr;
        for (auto& v : voices)
            if (! v.active && chosen == nullptr)
                chosen = &v;
        // With all 80 slots busy, the quietest stolen voice is replaced; if none is stolen the
        // choice stays on slot 0.
        if (chosen == nullptr)
        {
            chosen = &voices[0];
            for (auto& v : voices)
                if (v.stolen && (! chosen->stolen || v.level < chosen->level))
                    chosen = &v;
        }
        *chosen = Voice {};
        chosen->note = n;
        chosen->velocity = k / 127.0f;
        chosen->startBlock = block;
        chosen->serial = ++serial;
        const auto* s = strike.main;
        chosen->sample = s;
        // Pitch and rate in one step: note 72 on a take rooted at 60, recorded at 44.1 kHz and
        // played at 48 kHz, moves 2 × 0.91875 = 1.8375 frames per output frame.
        chosen->increment = std::pow (2.0, (n - s->rootNote) / 12.0) * s->sampleRate / sr;
        chosen->position = strike.mainStart;
        if (strike.blend != nullptr)
        {
            chosen->blendSample = strike.blend;
            chosen->blendIncrement = std::pow (2.0, (n - strike.blend->rootNote) / 12.0) * strike.blend->sampleRate / sr;
            chosen->blendPosition = strike.blendStart;
            chosen->blendRatio = strike.blendGain / strike.mainGain;
        }
        float g = strike.mainGain;
        if (soft)
        {
            // -3 dB, and a one-pole low-pass at six times the fundamental (1 to 12 kHz).
            g *= 0.7079458f;
            chosen->soft = true;
            const double cutoff = std::clamp (6.0 * 440.0 * std::pow (2.0, (n - 69) / 12.0), 1000.0, 12000.0);
            // The cutoff is also capped at 0.45 of the sample rate; note 69 gets 6 × 440 = 2640
            // Hz.
            chosen->softCoefficient = (float) (1.0 - std::exp (-2.0 * M_PI * std::min (cutoff, 0.45 * sr) / sr));
        }
        chosen->target = g;
        // The attack reaches its target in 1.5 ms, 72 frames at 48 kHz.
        chosen->attackStep = g / (float) (sr * 0.0015);
        chosen->active = true;
    }

    void release (Voice& v, float t)
    {
        v.releasing = true;
        v.damping = false;
        v.target = 0.0f;
        // release clears damping, so a later sustain press cannot catch the note; only damp marks
        // a voice as catchable.
        v.releaseFactor = factorFor (v.note, t);
    }

    float factorFor (int note, float t) const
    {
        if (note > 88)
            t = 0.18f;
        // The result is a per-frame multiplier whose time constant is a quarter of t, floored at 5
        // ms; t = 0.05 at 48 kHz gives exp(−1/600). Notes above 88 always use 0.18 s.
        return (float) std::exp (-1.0 / (std::max (0.25 * t, 0.005) * sr));
    }

    // Half-pedalling stretches the release by 1 / (1 - x)^2, x the depth's way from 20 to 100.
    float dampSeconds() const
    {
        if (depth <= 20)
            return preset.release;
        // Depth 60 gives x = 0.5 and a release four times the preset's; as the depth nears 100 the
        // stretch grows without bound.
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
        // With the sustain fully down or the key held by the sostenuto, a release leaves the note
        // sounding until the pedal lets it go.
        if (depth < 100 && ! sostenutoKeys[n])
            for (auto& v : voices)
                if (v.active && ! v.releasing && v.note == n)
                    damp (v);
    }

    std::shared_ptr<orevan::Library> library;
    double sr = engineRate;
    InstrumentPreset preset;
    tessarel::Touch touch;
    // 64 sounding voices plus 16 spare slots in which stolen voices finish their fade.
    std::array<Voice, 80> voices {};
    uint32_t block = 0;
    uint64_t serial = 0;
    bool keyDown[128] {};
    bool sostenutoKeys[128] {};
    // The sustain's raw controller value, 0 to 127.
    int depth = 0;
    bool sostenuto = false, soft = false;
    float bend = 0.0f, mod = 0.0f;
    double phase = 0.0;
    LowpassBiquad filterL, filterR;
    float send = 0.0f, dry = 1.0f, volume = 0.0f;
    juce::Reverb reverbUnit;
};

struct TimedEvent
{
    // An absolute frame within the passage, not within a block.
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
    // Steps of 1 to 700 frames; the fixed-seed mt19937 produces the same passage on every
    // platform.
    for (int frame = 0; frame < totalFrames; frame += 1 + (int) (random() % 700))
    {
        const int kind = (int) (random() % 100);
        // 55% note-ons over notes 15 to 114 with velocities 1 to 127; a held note may be struck
        // again and then appears twice in held.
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
                // The re-press may land up to 6000 frames later, out of order or past the end;
                // events past the end are never delivered.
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
    // The stable sort restores time order after the late re-presses and keeps events on the same
    // frame in the order they were made.
    std::stable_sort (events.begin(), events.end(), [] (const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return events;
}

template <typename Engine>
std::vector<float> renderScript (Engine& engine, const EngineControls& controls, const std::vector<TimedEvent>& events,
                                 int totalFrames, int blockSize)
{
    // Left channel in the first half of the vector, right in the second.
    std::vector<float> out ((size_t) totalFrames * 2, 0.0f);
    float* left = out.data();
    float* right = out.data() + totalFrames;
    size_t next = 0;
    // Denormals are flushed for both engines alike, so neither pays or rounds differently for
    // them.
    const juce::ScopedNoDenormals noDenormals;
    for (int blockStart = 0; blockStart < totalFrames; blockStart += blockSize)
    {
        const int blockEnd = std::min (blockStart + blockSize, totalFrames);
        engine.prepareBlock (controls);
        int reached = blockStart;
        for (; next < events.size() && events[next].frame < blockEnd; ++next)
        {
            // Events on the same frame run back to back with no audio in between, and an event on
            // a block's first frame runs before anything renders.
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
// Lets gtest show the case's name in its messages instead of raw bytes.
void PrintTo (const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class SoundEngineReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P (SoundEngineReference, MatchesPlainRendering)
{
    const auto c = GetParam();
    auto library = makeLibrary (c.shape);
    const int totalFrames = (int) (3.0 * engineRate);
    const auto events = denseScript (totalFrames, c.seed, c.allPedals);

    SoundEngine engine (library, InstrumentPreset::grand());
    engine.setSampleRate (engineRate);
    // Both engines get the same library, preset, controls and script; only the rendering differs.
    engine.ensureCapacity (8192);
    ReferenceEngine reference (library, InstrumentPreset::grand());

    const EngineControls controls { 0.68f, 0.22f, 0.64f };
    const auto fast = renderScript (engine, controls, events, totalFrames, c.blockSize);
    const auto plain = renderScript (reference, controls, events, totalFrames, c.blockSize);

    float peak = 0.0f, worst = 0.0f;
    for (size_t i = 0; i < fast.size(); ++i)
    {
        peak = std::max (peak, std::abs (plain[i]));
        worst = std::max (worst, std::abs (fast[i] - plain[i]));
    }
    // A passage near silence would agree trivially, so the plain render must peak above 0.1.
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (worst, 1e-5f) << "peak " << peak;
}

// The cases vary sample rate, block size (333 is not a power of two, 4096 is larger than many
// takes' short recordings) and seed; the last two add half-pedalling, sostenuto, soft pedal and
// mode changes.
INSTANTIATE_TEST_SUITE_P (Passages, SoundEngineReference,
                          ::testing::Values (ReferenceCase { "Stereo48k", { 30000, 48000.0, 2, 0.0 }, 512, 1 },
                                             ReferenceCase { "Recorded44k", { 30000, 44100.0, 2, 0.7 }, 256, 2 },
                                             ReferenceCase { "Mono96kOddBlocks", { 40000, 96000.0, 1, 12.25 }, 333, 3 },
                                             ReferenceCase { "ShortRecordings", { 3000, 48000.0, 2, 0.0 }, 4096, 4 },
                                             ReferenceCase { "AllPedals48k", { 30000, 48000.0, 2, 0.0 }, 512, 5, true },
                                             ReferenceCase { "AllPedals44kOddBlocks", { 40000, 44100.0, 2, 0.7 }, 333, 6, true }));

} // namespace
