#pragma once

#include "instrument/EngineEvents.h"

#include <algorithm>

namespace tessarel
{

// The sustain pedal as the engine and the MIDI output hear it. The output hears the window's
// toggle itself; the engine hears the larger of the toggle's (127 while on) and the
// keyboard's, so with the toggle on the piano sustains whatever the keyboard's pedal does.
class PedalMerge
{
public:
    // The toggle, at the block's start; a newly installed engine hears its pedal in its
    // first block.
    void sendToggle (EngineMidiSink& sink, bool toggleOn, bool haveEngine)
    {
        if (! haveEngine)
            return;
        if (toggleOn != lastToggle)
        {
            sink.addForOutput (0xb0, 64, toggleOn ? 127 : 0, 0);
            lastToggle = toggleOn;
        }
        sendEnginePedal (sink, 0, haveEngine);
    }

    // The keyboard's pedal on its channel (0..15): the engine's pedal message goes out on
    // that channel too, so the take keeps the pedal with the keyboard's notes.
    void keyboardPedalMoved (EngineMidiSink& sink, int value, int channel, int samplePos, bool haveEngine)
    {
        keyboardPedal = value & 0x7f;
        pedalChannel = channel & 15;
        sendEnginePedal (sink, samplePos, haveEngine);
    }

    void sendEnginePedal (EngineMidiSink& sink, int samplePos, bool haveEngine)
    {
        const int depth = std::max (lastToggle ? 127 : 0, keyboardPedal);
        if (haveEngine && depth != enginePedal
            && sink.addForEngine ((uint8_t) (0xb0 | pedalChannel), 64, (uint8_t) depth, samplePos))
            enginePedal = depth;
    }

    // Reset all controllers, told to the engine (and so to the take) a controller at a time:
    // the wheels to rest, the sostenuto and soft pedals up, and the keyboard's sustain up as
    // merged with the toggle, so the toggle's pedal never drops for a moment under the notes
    // it holds.
    void resetControllers (EngineMidiSink& sink, int channel, int samplePos, int clampedPos, bool haveEngine)
    {
        const auto status = (uint8_t) (0xb0 | (channel & 15));
        for (const uint8_t controller : { 1, 66, 67 })
        {
            const uint8_t reset[3] { status, controller, 0 };
            sink.addFromHost (reset, 3, samplePos);
        }
        const uint8_t centre[3] { (uint8_t) (0xe0 | (channel & 15)), 0, 64 };
        sink.addFromHost (centre, 3, samplePos);
        keyboardPedalMoved (sink, 0, channel, clampedPos, haveEngine);
    }

    // All sound off (or the host's all notes off) lifted the engine's pedal when it reached
    // the engine; the keyboard's pedal counts as lifted too until it says otherwise. The
    // toggle's pedal comes back with the next sendEnginePedal, for the notes that follow.
    void silenced (bool engineHeardIt) noexcept
    {
        if (engineHeardIt)
            enginePedal = 0;
        keyboardPedal = 0;
    }

    // A new engine has heard no pedal yet.
    void engineReplaced() noexcept { enginePedal = -1; }

private:
    bool lastToggle = false;  // the toggle as the MIDI output last heard it
    int keyboardPedal = 0;
    int pedalChannel = 0;     // where the keyboard's pedal last came from
    int enginePedal = -1;     // as the engine last heard it; -1 until it has heard one
};

} // namespace tessarel
