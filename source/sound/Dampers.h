#pragma once

#include "sound/Voice.h"

#include <array>

namespace tessarel
{

// Whether a string may ring on after its key: the keys held down, the sustain pedal as a
// depth (half-pedalling, and the catch when it goes down again), the sostenuto. The soft
// pedal lives here too: it is the third pedal, and decides how the next note is struck.
// Everything runs on the audio thread, as the engine hands over its MIDI.
class Dampers
{
public:
    // The sustain pedal (controller 64) is a depth: at or above fullPedal it holds released
    // keys, at or below freePedal their dampers fall as without a pedal, and in between a
    // released key fades over damperReleaseSeconds, longer the deeper the pedal.
    static constexpr int fullPedal = 100;
    static constexpr int freePedal = 20;
    static float halfPedalStretch (int depth) noexcept;

    // The soft pedal (controller 67): a fixed drop in level and a low-pass whose corner
    // follows the note, for notes struck while it is down.
    static constexpr float softPedalGain = 0.7079458f;  // -3 dB
    static double softPedalCutoff (int note) noexcept;

    // `releaseSeconds`: how long the dampers take to stop a string with no pedal.
    Dampers (float releaseSeconds, double sampleRate) noexcept;

    void setSampleRate (double rate) noexcept { sampleRate = rate; }

    void pressKey (int note) noexcept { keyDown[(size_t) note] = true; }
    // The key's damper falls on its voices, unless a pedal holds them.
    void releaseKey (int note, Voices& voices) noexcept;
    // Every key that is down let go, as an omni or mono/poly mode change does; the pedals stay.
    void releaseHeldKeys (Voices& voices) noexcept;
    void setSustainDepth (int depth, Voices& voices) noexcept;
    void setSostenuto (bool down, Voices& voices) noexcept;
    void setSoftPedal (bool down) noexcept { softDown = down; }
    // All sound off or all notes off: every pedal up and every key forgotten (the engine
    // cuts the voices themselves).
    void liftEverything() noexcept;

    // The level a note struck now starts towards; under the soft pedal the voice also gets
    // its low-pass.
    float strike (Voice& voice, float level) const noexcept;

    bool isKeyDown (int note) const noexcept { return note >= 0 && note < 128 && keyDown[(size_t) note]; }
    bool isSustainHeld() const noexcept { return sustainDepth >= fullPedal; }
    int getSustainDepth() const noexcept { return sustainDepth; }
    bool isSostenutoDown() const noexcept { return sostenutoDown; }
    bool isHeldBySostenuto (int note) const noexcept { return note >= 0 && note < 128 && sostenutoKeys[(size_t) note]; }
    bool isSoftPedalDown() const noexcept { return softDown; }
    float damperReleaseSeconds() const noexcept;  // for the pedal's depth now; infinite when held

private:
    void damp (Voice& voice) const noexcept;

    float release;
    double sampleRate;

    std::array<bool, 128> keyDown {};
    int sustainDepth = 0;
    bool sostenutoDown = false;
    std::array<bool, 128> sostenutoKeys {};  // the keys that were down when it was pressed
    bool softDown = false;
};

} // namespace tessarel
