#pragma once

#include "common/Exact.h"
#include "sound/Library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tessarel
{

// A released voice is dropped once it is this quiet (-80 dB).
constexpr float silentLevel = 0.0001f;

// The per-frame factor of a release asked to last `seconds`: its time constant is a quarter
// of that, never under 5 ms, so a cut cannot click.
inline float releaseFactorFor (int note, float seconds, double sampleRate) noexcept
{
    // The top of the keyboard has no dampers: those strings always ring out the same way.
    if (note > 88)
        seconds = 0.18f;
    return (float) std::exp (-1.0 / (std::max (0.25 * seconds, 0.005) * sampleRate));
}

// One recording (or two, blended) playing one note. Its fields are there to be read: by the
// mixing loop, the tests and the plain reference engine. What happens to a voice (struck,
// damped, caught by the pedal, stolen, its envelope run frame by frame) happens through the
// member functions below, so each rule about the envelope lives in one place.
struct Voice
{
    // A new note reaches its level over this long, so its first frame cannot click.
    static constexpr double attackSeconds = 0.0015;

    bool active = false;
    bool releasing = false;
    int note = -1;
    float velocity = 0.0f;
    float level = 0.0f;
    float target = 0.0f;
    float struck = 0.0f;         // the level the note was struck at
    float attackStep = 0.0f;
    float releaseFactor = 0.0f;
    const orevan::NoteSample* sample = nullptr;
    double position = 0.0;
    double increment = 1.0;

    // Near a layer boundary the neighbouring layer's take of the same note plays along,
    // from its own attack, at `blendRatio` of the main take's level.
    const orevan::NoteSample* blendSample = nullptr;
    double blendPosition = 0.0;
    double blendIncrement = 1.0;
    float blendRatio = 0.0f;
    float blendAlike = 0.0f;  // how alike the two takes are, -1 .. 1
    // Where the two takes move at one step from read positions a whole number of samples
    // apart (as two takes of one note at one rate do), the second is read `blendOffset`
    // samples from the first, sharing its interpolation; otherwise it keeps its own position.
    bool blendInStep = false;
    int blendOffset = 0;

    // Taken for another note: fading to silence in a straight line, `fadeStep` a frame.
    bool stolen = false;
    float fadeStep = 0.0f;
    // When the note began: the block (its pool's count) and its place among the pool's notes.
    uint32_t startBlock = 0;
    uint64_t serial = 0;

    // Bumped each time a damper falls on the string; the engine sounds the key's release
    // once for every fall it has not yet heard.
    int damperFalls = 0;
    int damperFallsHeard = 0;

    // A damper is stopping the string (key up, pedals not holding it), rather than a cut
    // (repeated key, all notes off); the pedal can still change its mind.
    bool damping = false;
    float dampedFrom = 0.0f;     // the level when the damper met the string

    // Struck with the soft pedal down: quieter, and through a gentle one-pole low-pass.
    bool soft = false;
    float softCoefficient = 1.0f;
    float softLeft = 0.0f, softRight = 0.0f;

    //==============================================================================
    // A fresh voice for a note, silent until it is given a take and an attack.
    void begin (int key, float keyVelocity, uint32_t block, uint64_t noteSerial) noexcept
    {
        *this = Voice {};
        note = key;
        velocity = keyVelocity;
        startBlock = block;
        serial = noteSerial;
    }

    void play (const orevan::NoteSample& take, double from, double step) noexcept
    {
        sample = &take;
        position = from;
        increment = step;
    }

    void playAlong (const orevan::NoteSample& take, double from, double step, float ratio, float alike) noexcept
    {
        blendSample = &take;
        blendPosition = from;
        blendIncrement = step;
        blendRatio = ratio;
        blendAlike = alike;

        // Start offsets are whole samples at the recordings' own rate; at another rate they
        // may differ from whole by a rounding, which is let go of.
        const double apart = from - position;
        blendInStep = exactlyEqual (step, increment) && std::abs (apart - std::round (apart)) < 1.0e-6 && std::abs (apart) < 1.0e9;
        blendOffset = blendInStep ? (int) std::lround (apart) : 0;
    }

    // Under the soft pedal: the one-pole low-pass the note plays through.
    void soften (float coefficient) noexcept
    {
        soft = true;
        softCoefficient = coefficient;
    }

    // Sounds from the next frame, rising to `peak` over the attack.
    void attack (float peak, double sampleRate) noexcept
    {
        target = peak;
        attackStep = peak / (float) (sampleRate * attackSeconds);
        active = true;
    }

    // A key's strike: the attack, remembered as the level the note was struck at.
    void strike (float peak, double sampleRate) noexcept
    {
        struck = peak;
        attack (peak, sampleRate);
    }

    void silence() noexcept { active = false; }

    //==============================================================================
    // Fades out from where it is, losing `factor` of its level every frame; a cut unless the
    // caller marks it as a damper's.
    void release (float factor) noexcept
    {
        releasing = true;
        damping = false;
        target = 0.0f;
        releaseFactor = factor;
    }

    // A cut asked to last about `seconds` (a repeated key, all notes off).
    void cut (float seconds, double sampleRate) noexcept { release (releaseFactorFor (note, seconds, sampleRate)); }

    // The damper meets the string: a release the pedal may still call back, and one more
    // fall for the release sound to answer.
    void damp (float factor) noexcept
    {
        release (factor);
        damping = true;
        dampedFrom = level;
        ++damperFalls;
    }

    // The sustain pedal took the string back from its damper: it rings on from here.
    void catchRinging() noexcept
    {
        releasing = false;
        damping = false;
        target = level;
    }

    // The damper presses harder or lighter as the pedal moves.
    void changeDamperFactor (float factor) noexcept { releaseFactor = factor; }

    // Taken for another note: a straight fade to silence over `frames`.
    void fadeOut (float frames) noexcept
    {
        releasing = true;
        damping = false;
        stolen = true;
        target = 0.0f;
        fadeStep = std::max (level, silentLevel) / frames;
    }

    // True once for every damper fall not yet answered with a release sound.
    bool takeDamperFall() noexcept
    {
        if (damperFalls == damperFallsHeard)
            return false;
        damperFallsHeard = damperFalls;
        return true;
    }

    //==============================================================================
    // The loudness it plays at now: its envelope times its recordings' own loudness where
    // they are. A note still in its 1.5 ms attack counts at the level it is rising to.
    float loudnessNow() const noexcept
    {
        if (sample == nullptr)
            return 0.0f;
        float loud = sample->loudnessAt (position);
        if (blendSample != nullptr)
            loud += blendRatio * blendSample->loudnessAt (blendPosition);
        return (releasing ? level : std::max (level, target)) * loud;
    }

    // The envelope over the next `length` frames at one pitch. While it moves (attack,
    // release, steal fade) every frame's level goes into `scratch` and `levels` points
    // there; held steady, `levels` is null and `level` is the whole run's. A release or a
    // fade that reaches silence ends the run early: `alive` frames are left, and `dies`.
    struct EnvelopeRun
    {
        const float* levels = nullptr;
        int alive = 0;
        bool dies = false;
    };
    EnvelopeRun runEnvelope (float* scratch, int length) noexcept;

    // Moves both takes on by the frames played at these steps.
    void advance (int frames, double step, double blendStep) noexcept
    {
        position = position + (double) frames * step;
        if (blendInStep)
            blendPosition = position + (double) blendOffset;
        else
            blendPosition += (double) frames * blendStep;
    }

    // The voice stops after `played` frames of a run that could not be played to its end:
    // either the release faded out or a take ran out. In the second case the envelope has
    // already moved on for the frame that ran out, and the voice keeps that level.
    void stopAfter (const EnvelopeRun& run, int played) noexcept
    {
        if (! (run.dies && played == run.alive) && run.levels != nullptr)
            level = run.levels[played];
        active = false;
    }

    // The soft pedal's low-pass over the voice's own frames, added into the mix.
    void filterSoftInto (const float* inLeft, const float* inRight, int count, float* outLeft, float* outRight) noexcept;
};

// The notes that may sound at once; a note beyond them steals one.
constexpr int maxSoundingNotes = 64;
// Every voice slot the engine has: the sounding notes, and room for the stolen ones to fade
// out in (a 5 ms fade, so 16 spare slots take 16 steals within 5 ms before one is cut short).
using Voices = std::array<Voice, maxSoundingNotes + 16>;

} // namespace tessarel
