#pragma once

#include "editor/PanelState.h"
#include "processor/ParameterBinding.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tessarel
{

class TessarelProcessor;

// What the window shows, read from the parameters, the processor's status and the pointers,
// plus what moves by itself: the clock of the sparkle, the level trace and a message on the
// hint line for a while.
//
// On most ticks nothing but the clock and the trace moves, so the window first asks
// onlyMotionDiffers, which compares the few values the rest of the picture follows without
// building anything; a full read builds the strip labels again only when the key, the mode
// or a colour moved.
class LiveState
{
public:
    static constexpr int levelHistorySize = levelBarCount;

    explicit LiveState (TessarelProcessor& processor);

    // What the pointers on the panel hold.
    struct Pointers
    {
        int pressedStrip = -1;
        int pressedVariant = 0;
        std::array<int, numStrips> heldVariants { -1, -1, -1, -1, -1, -1, -1, -1 };
        int valueShownOnKnob = -1;
        bool keyboardListening = false;
        int keyboardOctave = 4;
        juce::String pointerHint;
    };

    // One timer tick, `seconds` after the last as the timer was set: the clock advances by
    // them, the trace records the output level, and a message whose time is up leaves the
    // hint line.
    void tick (float seconds);
    // Puts a message on the hint line for four seconds.
    void showMessage (const juce::String& message);

    // Whether `shown` differs from what there is to show now in its clock and trace alone.
    bool onlyMotionDiffers (const PanelState& shown, const Pointers& pointers) const;
    // `shown` with its clock and trace brought up to date.
    void moveOn (PanelState& shown) const;
    // Everything read afresh; the labels are `shown`'s own unless their inputs moved.
    PanelState read (const PanelState& shown, const Pointers& pointers) const;

    float getAnimationTime() const noexcept { return animationTime; }
    const std::array<float, levelHistorySize>& getLevelHistory() const noexcept { return levelHistory; }
    int getLevelWriteIndex() const noexcept { return levelWriteIndex; }

private:
    // The hint line's text: a message while it lasts, else a warning when no audio runs.
    const juce::String& hintFor (bool audioRunning) const;

    TessarelProcessor& processor;
    const ParameterValues values; // looked up once: every tick reads them all

    std::array<float, levelHistorySize> levelHistory {};
    int levelWriteIndex = 0; // also the oldest entry
    float animationTime = 0.0f;
    juce::String message;
    double messageShownUntil = 0.0; // milliseconds, on the hi-res counter
    juce::String noAudioHint;
};

} // namespace tessarel
