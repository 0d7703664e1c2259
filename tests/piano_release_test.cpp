// The key's release sound: when a damper falls on a string (key up with no pedal holding it,
// the sustain pedal lifted off the keys it held, the sostenuto let go), the key's release
// take plays, as loud as the strike and the ringing allow; never under a held pedal, after
// the note has died away, or for a note cut by its own repeat or stolen.

#include "SoundEngineSupport.h"

#include <gtest/gtest.h>

#include <functional>

using tessarel::EngineControls;
using tessarel::SoundEngine;
using tessarel::SyntheticPiano;
using tessarel::Voice;
using namespace tessarel::testing;

namespace
{

// Decaying one-second notes, and a short release take for every key.
std::shared_ptr<orevan::Library> pianoWithReleases()
{
    // Built once and shared by every engine in this file: the piano from the default keys, plus a
    // set of release takes added beside its layers.
    static auto library = []
    {
        // Each note lasts one second, so a key held 0.2 s and then rendered a further 1.0 s has
        // died away before its key comes up.
        auto made = SyntheticPiano().lasting (1.0, 0).leadIn (0).tone (1, 2.0).make();
        // One 0.3 s take for each of 88 keys, counting up by one from MIDI 21, so every key from
        // 21 to 108 has a release take.
        const auto takes = SyntheticPiano().keys (21, 1, 88).lasting (0.3, 0).leadIn (0).tone (2, 20.0);
        auto set = std::make_unique<orevan::SampleSet>();
        for (int k = 0; k < 88; ++k)
            set->samples.push_back (takes.recording (k, 0));
        // Registered under the release set's name, so the engine treats these as release takes
        // rather than as a velocity layer.
        made->addSet (tessarel::pianoReleaseSetName, std::move (set));
        return made;
    }();
    return library;
}

class Releases
{
public:
    Releases() : engine (pianoWithReleases(), untrimmedGrand())
    {
        engine.setSampleRate (engineRate);
        engine.ensureCapacity (8192);
        engine.prepareBlock (typicalControls);
    }

    // Renders in chunks of at most 8192 frames to match the capacity reserved above; for example,
    // 0.2 s at 48 kHz is 9600 frames, one chunk of 8192 and one of 1408. The controls are prepared
    // again only after the whole stretch.
    void render (double seconds)
    {
        std::vector<float> l (8192), r (8192);
        for (int n = (int) (seconds * engineRate); n > 0; n -= 8192)
            engine.render (l.data(), r.data(), std::min (n, 8192));
        engine.prepareBlock (typicalControls);
    }

    // The gain of the one release sound playing, 0 when none plays.
    float releaseGain() const
    {
        // Keeps the target of the last active release slot, so the value stands for a single
        // release only when exactly one is playing.
        float gain = 0.0f;
        for (int i = 0; i < SoundEngine::numReleaseSlots; ++i)
            if (engine.getReleaseVoice (i).active)
                gain = engine.getReleaseVoice (i).target;
        return gain;
    }

    SoundEngine engine;
};

struct ReleaseCase
{
    const char* what;
    std::function<void (Releases&)> play;
    int releases;
};
void PrintTo (const ReleaseCase& c, std::ostream* os) { *os << c.what; }

class PianoRelease : public ::testing::TestWithParam<ReleaseCase>
{};

// Each case plays its own script on a fresh engine and counts the release sounds it left playing.
TEST_P (PianoRelease, SoundsOnlyWhenADamperFalls)
{
    Releases p;
    GetParam().play (p);
    EXPECT_EQ (p.engine.countReleaseSounds(), GetParam().releases);
}

// Holds the key down for 0.2 s so the note is still ringing when a case lets it go.
const auto held = [] (Releases& p, int note)
{
    noteOn (p.engine, note, 100);
    p.render (0.2);
};

INSTANTIATE_TEST_SUITE_P (
    Dampers, PianoRelease,
    ::testing::Values (
        ReleaseCase { "key up", [] (Releases& p)
                      { held (p, 60); noteOff (p.engine, 60); },
                      1 },
        ReleaseCase { "key up under the pedal",
                      [] (Releases& p)
                      { pedal (p.engine, true); held (p, 60); noteOff (p.engine, 60); },
                      0 },
        ReleaseCase { "the pedal lifted off two keys",
                      [] (Releases& p)
                      {
                          // Both keys are let go while the pedal holds them, so neither damper
                          // falls until the pedal lifts and drops both at once.
                          pedal (p.engine, true);
                          held (p, 60);
                          held (p, 64);
                          noteOff (p.engine, 60);
                          noteOff (p.engine, 64);
                          p.render (0.1);
                          pedal (p.engine, false);
                      },
                      2 },
        ReleaseCase { "key up under the sostenuto",
                      [] (Releases& p)
                      { held (p, 60); send (p.engine, { 0xB0, 66, 127 }); noteOff (p.engine, 60); },
                      0 },
        ReleaseCase { "the sostenuto let go",
                      [] (Releases& p)
                      {
                          // The sostenuto goes down while key 60 is still held, so it catches that
                          // key and holds it after the key comes up.
                          held (p, 60);
                          send (p.engine, { 0xB0, 66, 127 });
                          noteOff (p.engine, 60);
                          p.render (0.1);
                          send (p.engine, { 0xB0, 66, 0 });
                      },
                      1 },
        ReleaseCase { "key up after the note died away",
                      [] (Releases& p)
                      { held (p, 60); p.render (1.0); noteOff (p.engine, 60); },
                      0 },
        ReleaseCase { "cut by its own repeat", [] (Releases& p)
                      { held (p, 60); held (p, 60); },
                      0 },
        ReleaseCase { "stolen, then let go",
                      [] (Releases& p)
                      {
                          // All voices are struck and the pedal holds them; note 60 (i == 30) is
                          // struck at velocity 5 so note 100 takes its voice. Lifting the pedal
                          // then drops no damper, because every other key is still down, and 60
                          // has no voice left to release.
                          pedal (p.engine, true);
                          for (int i = 0; i < SoundEngine::numVoices; ++i)
                              noteOn (p.engine, 30 + i, i == 30 ? 5 : 110); // note 60 the quietest
                          p.render (0.05);
                          noteOn (p.engine, 100, 100);
                          pedal (p.engine, false);
                          noteOff (p.engine, 60);
                      },
                      0 },
        ReleaseCase { "all notes off", [] (Releases& p)
                      { held (p, 60); send (p.engine, { 0xB0, 123, 0 }); },
                      0 }));

// Each call uses a fresh engine: strike at the given velocity, let the note ring for the given
// time, release it, and read the release's gain.
TEST (PianoReleaseLevel, FollowsTheStrikeAndFadesWithTheRinging)
{
    const auto releaseAfter = [] (int velocity, double seconds)
    {
        Releases p;
        noteOn (p.engine, 60, velocity);
        p.render (seconds);
        noteOff (p.engine, 60);
        return p.releaseGain();
    };
    // A harder strike gives a louder release, and a later release is quieter because the ringing
    // has faded; the last check shows that even at 0.95 s some release still sounds.
    EXPECT_GT (releaseAfter (100, 0.3), releaseAfter (50, 0.3) * 1.5f);
    EXPECT_GT (releaseAfter (100, 0.5), releaseAfter (100, 0.95) * 1.5f);
    EXPECT_GT (releaseAfter (100, 0.95), 0.0f);
}

TEST (PianoReleaseLevel, ReleaseSoundsNeverTakeANotesVoice)
{
    // Sixty-four notes sounding under the pedal; lifting it sounds at most 16 releases, and
    // the next 64 notes still get voices of their own.
    Releases p;
    // Every key is let go under the pedal, so lifting it drops numVoices dampers in the same
    // moment.
    pedal (p.engine, true);
    for (int i = 0; i < SoundEngine::numVoices; ++i)
    {
        noteOn (p.engine, 24 + i, 100);
        noteOff (p.engine, 24 + i);
    }
    p.render (0.1);
    pedal (p.engine, false);
    EXPECT_EQ (p.engine.countReleaseSounds(), SoundEngine::maxReleaseSounds);
    // Release sounds have slots of their own, so all numVoices note voices are still active beside
    // them.
    EXPECT_EQ (p.engine.countActiveVoices(), SoundEngine::numVoices);
    p.render (0.01);
    // The same keys struck again 10 ms later must each find a voice, with the release sounds still
    // playing.
    for (int i = 0; i < SoundEngine::numVoices; ++i)
        noteOn (p.engine, 24 + i, 100);
    for (int i = 0; i < SoundEngine::numVoices; ++i)
        EXPECT_NE (findVoice (p.engine, 24 + i, false), nullptr) << 24 + i;
}

} // namespace
