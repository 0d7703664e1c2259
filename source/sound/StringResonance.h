#pragma once

#include "sound/ControlRamp.h"
#include "sound/Dampers.h"
#include "sound/LowpassBiquad.h"
#include "sound/ResonatorBank.h"
#include "sound/StringTuning.h"
#include "sound/Voice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessarel
{

// The strings that ring along. Every string of the 88 whose damper is off answers the piano
// that sounds: each of its partials is a resonator tuned where the recordings put it, fed by
// the dry piano and heard in the mix. A damper lifted by a held key, the sostenuto or the
// sustain pedal (in proportion to its depth) frees the string; a damper falling on it stops
// its ringing over the same time it stops a recording. A string whose own note sounds out
// loud is already ringing in that recording, and takes nothing more from the others.
//
// The resonators run at a quarter of 48 kHz (the partials that sing along lie below 3 kHz),
// only for strings that are free or still ringing, so a piano with its dampers down costs
// nothing here. Nothing feeds back: the resonators hear the notes, never themselves, and
// each is a decaying filter, so whatever goes in, what comes out stays bounded.
class StringResonance
{
public:
    // The highest partial a string rings with, and the rate the resonators run at (about).
    static constexpr float highestPartialHz = 3000.0f;
    static constexpr double bankRate = 12000.0;
    // A ringing string with no more to give than this (-140 dB) falls silent and rests.
    static constexpr float restLevel = 1.0e-7f;
    // Whatever the notes do, the strings together never add more than this to the mix.
    static constexpr float ceiling = 0.5f;
    // The resonance control at 1: how strongly a free string answers a partial of its own.
    static constexpr float fullCoupling = 5.25f;

    StringResonance (std::shared_ptr<const StringTuning> tuning, double sampleRate);

    void setSampleRate (double rate);

    // The resonance control, 0 .. 1, once per block: it moves over 20 ms while the strings
    // sound; at 0 and at rest the stage is left out entirely.
    void setAmount (float amount) noexcept;

    // Which strings are free and how fast the damped ones stop, from the dampers as they
    // stand, and whose own note sounds out loud: before every render call.
    void followDampers (const Dampers& dampers, const Voices& voices) noexcept;

    // All sound off: every string stopped over about `seconds`, as the notes are cut, and
    // taking nothing in until they have all fallen silent.
    void cut (float seconds) noexcept;

    // Listens to the dry mix and adds the strings' ringing into it, n frames.
    void process (float* mixLeft, float* mixRight, int numFrames) noexcept;

    // Nothing ringing and the control still: process adds nothing.
    bool isAtRest() const noexcept { return awakeStrings == 0 && ! amountRamp.isMoving(); }
    int countRingingStrings() const noexcept { return awakeStrings; }
    bool isStringFree (int key) const noexcept;
    // The strongest partial's amplitude of a string, as it rings now (before the control).
    float stringLevel (int key) const noexcept;
    const StringTuning& getTuning() const noexcept { return *tuning; }
    int getDecimation() const noexcept { return decimation; }

private:
    struct StringState
    {
        int firstSlot = 0;
        int partials = 0;       // slots in use
        int slots = 0;          // a multiple of four, the ones past `partials` silent padding
        float decay = 1.0f;     // the damper's per-step factor (1: free)
        float feed = 0.0f;      // how much of the piano it takes in
        bool awake = false;
    };

    void tune();
    void setDamping (StringState& string) noexcept;   // c1, c2, from its decay
    void setFeed (StringState& string) noexcept;      // gain, from its feed and shares
    void shareAmongFreeStrings() noexcept;
    // The same, where only the strings listed have a new feed: only the bands their partials
    // lie in, and the partials beside those, are worked out again, to the same bits.
    void reshare (const int* changed, int count) noexcept;
    void sleepAll() noexcept;
    // The bank over `steps` inputs at its own rate, the sum of every string in `rung`.
    void ringBank (const float* inputs, float* rung, int steps) noexcept;
    // How many of the bank's steps it runs at a time, its state held in registers.
    static constexpr int stepsPerPass = 64;

    std::shared_ptr<const StringTuning> tuning;
    double sampleRate = 48000.0;
    int decimation = 4;
    double rate = 12000.0;

    std::array<StringState, StringTuning::numStrings> strings {};
    int awakeStrings = 0;

    // One resonator a slot, string after string.
    std::vector<float> cosine, natural, coupling;   // as tuned
    std::vector<int> band;                          // which narrow band of pitch each lies in
    std::vector<float> share;                       // of what reaches its band, as free strings stand
    std::vector<float> takers;                      // per band: how many free partials lie there
    std::vector<int> bandFirst, bandSlots;          // per band, the slots in it, in slot order
    std::vector<int> slotString;                    // which string each slot belongs to
    std::vector<uint32_t> bandMark;                 // bands already redone in this reshare
    std::vector<int> touchedBands;
    uint32_t markGeneration = 0;
    std::vector<float> c1, c2, gain;               // as the dampers and the feed stand
    std::vector<float> y1, y2;
    std::vector<std::array<int, 2>> runs;          // slots of awake strings, side by side merged

    // Chosen here, on the thread that makes the stage, never on the audio thread.
    const ResonatorBank* bank = &bestResonatorBank();

    LowpassBiquad antiAliasA, antiAliasB;
    int phase = 0;
    float previous = 0.0f, current = 0.0f;

    ControlRamp amountRamp { 0.0f };
    int rampFrames = 960;
    bool amountSet = false;
    float cutSeconds = 0.0f;  // while a cut runs, how fast it stops the strings

    // The dampers' per-step factors for the release time they were last worked out for.
    struct DamperFactors
    {
        float seconds = -1.0f;
        double sampleRate = 0.0;
        float middle = 1.0f, top = 1.0f, quiet = 1.0f;
    };
    DamperFactors damperFactors;
};

} // namespace tessarel
