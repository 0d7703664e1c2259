#pragma once

#include "sound/Library.h"

#include <memory>

namespace tessarel
{

// A stand-in for the recorded grand, made in memory in a moment, for the tests, the fuzzer
// and the benchmarks. Each velocity layer holds one recording per chosen key: a tone of a few
// partials at the key's pitch, louder layer by layer. As it comes: four layers of 30
// recordings at the real set's roots (21, 24 … 108), the lowest 0.75 s long and each one up
// 101 frames shorter (so a pedalled passage keeps all 64 voices busy, yet a few notes run out
// of recording while they play), every fifth one mono, each decaying after a short silent
// lead-in. The settings below change that, one aspect each:
//
//     SyntheticPiano().lasting (2.0).make()
//     SyntheticPiano().keys (48, 12, 3).lasting (3.0, 0).tone (6, 0.4).make()
class SyntheticPiano
{
public:
    // `count` keys from `lowest` up, `spacing` semitones apart.
    SyntheticPiano& keys (int lowest, int spacing, int count);
    // The lowest recording's length; each key up is `shorterPerKey` frames shorter.
    SyntheticPiano& lasting (double seconds, int shorterPerKey = 101);
    // The recordings' own rate, which the engine converts from.
    SyntheticPiano& recordedAt (double sampleRate);
    // Mono or stereo recordings; stereo with `someMono` leaves every fifth one (from the
    // third) mono, as a set gathered from several sources may be.
    SyntheticPiano& channels (int count, bool someMono = true);
    // Silence before the lowest key's attack, one frame more each key up; playback starts
    // where the loader would find the attack. With none, every tone starts on its first frame.
    SyntheticPiano& leadIn (int frames);
    // Playback starts at this (fractional) frame in every recording instead.
    SyntheticPiano& startingAt (double frame);
    // `harmonics` partials at whole multiples of the key's pitch, the n-th at 1/n of the first,
    // fading by e every 1/`decayPerSecond` seconds (0: a tone that rings on unchanged). The
    // right channel's n-th partial is `stereoPhase` × n radians ahead of the left's.
    SyntheticPiano& tone (int harmonics, double decayPerSecond, double stereoPhase = 0.3);
    // The softest layer's level and how much each layer up adds to it.
    SyntheticPiano& level (double softest, double risePerLayer);
    // Only the softest `count` of the four layers.
    SyntheticPiano& layers (int count);

    std::shared_ptr<orevan::Library> make() const;

    // The recording of the `index`-th key in one layer.
    orevan::NoteSample recording (int index, int layer) const;

private:
    int lowestKey = 21, keySpacing = 3, keyCount = 30;
    double seconds = 0.75;
    int framesShorterPerKey = 101;
    double rate = 48000.0;
    int numChannels = 2;
    bool fifthMono = true;
    int leadInFrames = 48;
    double fixedStart = -1.0;
    int numHarmonics = 1;
    double decay = 3.0, phase = 0.3;
    double softestLevel = 0.3, levelRise = 0.15;
    int numLayers = 4;
};

// The compiled-in piano written out below `root`, as the instrument writes it at start-up,
// with a manifest that names only two notes of the top octave: the real loader runs, and is
// done in a moment. Returns false when the build has no recordings to write.
bool writeQuickPiano (const juce::File& root);

} // namespace tessarel
