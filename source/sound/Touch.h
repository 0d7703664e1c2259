#pragma once

#include "sound/Library.h"

#include <array>
#include <memory>
#include <vector>

namespace tessarel
{

// How hard a key is struck becomes how the grand sounds: which of the four recorded
// dynamics play, and how loud. The level follows one curve in decibels for every key, each
// take lifted or lowered so that alone it plays exactly that level (measured over its first
// second, against the loudest take of the same note); around each layer boundary the two
// neighbouring takes play together, cross-fading over a band of velocities, so neither the
// level nor the colour of the sound jumps from one velocity to the next.
//
// Two takes of one note are nearly the same sound once lined up (correlation 0.95 to 0.99
// over their first second), but the loader's attack points (the first frame above 2 % of
// the peak) can be up to 2 ms apart between a soft and a loud take: mixed from there, the
// partials half cancel (correlation down to -0.93, a comb and a 5 dB hole mid-band). So each
// pair is lined up by cross-correlating its attacks, and the mix is scaled by what the two
// sum to at that alignment.
class Touch
{
public:
    static constexpr int numLayers = 4;
    // The first velocity byte of layers 1, 2 and 3.
    static constexpr std::array<int, 3> boundaries { 41, 70, 100 };
    // Velocities within this distance of a boundary's midpoint hear both takes. Wide enough
    // that the largest change of colour between two takes (about 50 % in spectral centroid)
    // moves at most 3.3 % a velocity step (5 % is heard as a step); narrow enough that only
    // 48 of the 127 velocities pay for a second reader.
    static constexpr float bandHalfWidth = 8.0f;
    // Velocity 20 plays this far below velocity 127.
    static constexpr float rangeDb = 21.0f;

    // Which layer (0 softest .. 3 loudest) a key velocity of 0..1 mostly plays.
    static int layerForVelocity (float velocity) noexcept;

    // The level a velocity byte plays at, in dB against velocity 127: a straight line, so
    // every step is the same small one.
    static float levelDb (int velocityByte) noexcept;

    // The takes one key press plays and the gain of each. `main` is the take of the layer the
    // velocity selects; `blend`, in a band, the neighbouring layer's take of the same note.
    struct Strike
    {
        const orevan::NoteSample* main = nullptr;
        float mainGain = 0.0f;
        double mainStart = 0.0; // read positions the two takes start from, lined up
        const orevan::NoteSample* blend = nullptr;
        float blendGain = 0.0f;
        double blendStart = 0.0;
        float blendAlike = 0.0f; // how alike the two takes are, -1 .. 1, lined up
    };

    using Layers = std::array<const orevan::SampleSet*, numLayers>;

    // Lines up and compares each pair of neighbouring takes; message thread.
    explicit Touch (const Layers& layerSets);

    // The touch of these sets, measured once and shared by every engine on them (a library
    // never changes or drops a set while an engine holds it). Message thread.
    static std::shared_ptr<const Touch> of (const Layers& layerSets);

    // `fullGain`: the level of the loudest take at velocity 127.
    Strike strike (int note, int velocityByte, float fullGain) const noexcept;

    // How alike two takes are over their first second, -1 .. 1, with b read `shift` frames
    // later than its attack point.
    static float correlation (const orevan::NoteSample& a, const orevan::NoteSample& b, int shift);
    // The shift of b (within ±maxShift frames) that best lines its attack up with a's.
    static int alignment (const orevan::NoteSample& a, const orevan::NoteSample& b);
    static constexpr int maxShift = 120;

private:
    float calibration (int note, const orevan::NoteSample& take) const noexcept;

    struct Pair
    {
        int shift = 0;      // the upper take read this many frames after its attack point
        float alike = 0.0f; // their correlation when so lined up
    };

    Layers layers;
    // Per boundary, per recording of the layer below it: how it pairs with the take above.
    std::array<std::vector<Pair>, numLayers - 1> pairs;
};

} // namespace tessarel
