/*
 * Builds the picture the window paints from the parameter values, the processor's status and the
 * pointer state, and keeps what moves by itself between reads: an animation clock, a ring buffer
 * of output levels and a timed hint message. tick advances the clock, stores one level and lets an
 * expired message go; showMessage starts one. The window's cheap path is onlyMotionDiffers
 * followed by moveOn, which copies just the clock and the trace into the shown state; otherwise
 * read builds a whole PanelState. Both paths go through hintFor, so the hint they compare is the
 * one they would show.
 */
#include "editor/LiveState.h"

#include "editor/Hints.h"

#include "harmony/ChordRecogniser.h"

#include "common/Exact.h"
#include "processor/TessarelProcessor.h"

#include <cmath>

namespace tessarel
{

LiveState::LiveState (TessarelProcessor& p)
    : processor (p), values (p.apvts),
      noAudioHint (noAudioText (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone))
{
}

void LiveState::tick (float seconds)
{
    animationTime += seconds;  // whatever the timer managed

    // Lift quiet signals so the trace keeps moving, and never let a bar vanish completely.
    const float peak = processor.getStatus().outputLevel;
    // The 0.6 power lifts small peaks before scaling: a peak of 0.25 gives 0.25^0.6 ≈ 0.435, times
    // 1.4 ≈ 0.609, plus 0.06 ≈ 0.669. A peak of 0, a negative one or NaN fails the test and gives
    // 0.06; a peak of 1 gives 1.46, which the clamp below brings to 1.
    const float level = std::pow (peak > 0.0f ? peak : 0.0f, 0.6f) * 1.4f + 0.06f;
    levelHistory[(size_t) levelWriteIndex] = juce::jlimit (0.06f, 1.0f, level);
    // After the wrap the write index points at the oldest entry, which moveOn reads first.
    levelWriteIndex = (levelWriteIndex + 1) % levelHistorySize;

    // Expiry is only checked here, so a message can outlast its four seconds by up to one tick.
    if (message.isNotEmpty() && juce::Time::getMillisecondCounterHiRes() > messageShownUntil)
        message = {};
}

void LiveState::showMessage (const juce::String& text)
{
    message = text;
    messageShownUntil = juce::Time::getMillisecondCounterHiRes() + 4000.0;
}

const juce::String& LiveState::hintFor (bool audioRunning) const
{
    // A function-local static, so the reference returned stays valid after the call.
    static const juce::String none;
    if (message.isNotEmpty())
        return message;
    return audioRunning ? none : noAudioHint;
}

bool LiveState::onlyMotionDiffers (const PanelState& shown, const Pointers& pointers) const
{
    // Walks the parameter slots by index cast to Param, so the order of shown.parameters has to
    // match Param's. exactlyEqual means any change at all sends the window to a full read.
    for (size_t i = 0; i < shown.parameters.size(); ++i)
        if (! exactlyEqual (values.get ((Param) i), shown.parameters[i]))
            return false;

    const auto status = processor.getStatus();
    if (status.engineReady != shown.engineReady || status.audioRunning != shown.audioRunning
        || status.activeStrip != shown.activeStrip || status.currentStep != shown.currentStep
        || ! exactlyEqual (status.bpm, shown.bpm) || status.followingHost != shown.followingHost
        || chordColourFromIndex (status.activeColour) != shown.activeColour || status.fingeredChord != shown.fingeredChord
        || status.playingSection != shown.playingSection || status.queuedSection != shown.queuedSection)
        return false;

    if (pointers.pressedStrip != shown.pressedStrip || pointers.pressedVariant != shown.pressedVariant
        || pointers.heldVariants != shown.heldVariants || pointers.valueShownOnKnob != shown.valueShownOnKnob
        || pointers.keyboardListening != shown.keyboardListening || pointers.keyboardOctave != shown.keyboardOctave
        || pointers.pointerHint != shown.pointerHint)
        return false;

    // The take and the hint go last; the hint is compared by its text, so a new message with the
    // same words counts as unchanged.
    return processor.currentTake().hasNotes() == shown.takeReady && hintFor (status.audioRunning) == shown.hint;
}

void LiveState::moveOn (PanelState& shown) const
{
    // Unrolls the ring oldest first: with four entries and the write index at 1, k = 0 to 3 reads
    // entries 1, 2, 3, 0.
    for (int k = 0; k < levelHistorySize; ++k)
        shown.levels[(size_t) k] = levelHistory[(size_t) ((levelWriteIndex + k) % levelHistorySize)];
    shown.animationTime = animationTime;
}

PanelState LiveState::read (const PanelState& shown, const Pointers& pointers) const
{
    PanelState state;
    for (const auto& info : parameterTable())
        state.set (info.param, values.get (info.param));

    const auto status = processor.getStatus();
    state.engineReady = status.engineReady;
    state.audioRunning = status.audioRunning;
    state.activeStrip = status.activeStrip;
    state.currentStep = status.currentStep;
    state.bpm = status.bpm;
    state.followingHost = status.followingHost;
    state.playingSection = status.playingSection;
    state.queuedSection = status.queuedSection;
    state.activeColour = chordColourFromIndex (status.activeColour);
    state.fingeredChord = status.fingeredChord;

    // The labels follow the key, the mode, the latched colour and the colour that sounds.
    const auto key = state.key(), shownKey = shown.key();
    // Reuses the labels only if every input they depend on matches; a first label with an empty
    // chord name (as in a state that has never had labels built) forces them to be built.
    const bool sameLabels = key.tonic == shownKey.tonic && key.minor == shownKey.minor
                            && state.latchedColour() == shown.latchedColour() && state.activeStrip == shown.activeStrip
                            && state.activeColour == shown.activeColour && shown.labels[0].chordName.isNotEmpty();
    if (sameLabels)
    {
        state.labels = shown.labels;
    }
    else
    {
        state.labels = stripLabels (key, state.latchedColour());
        // A strip that sounds in a colour other than the latched one gets its own label; an
        // activeStrip of -1 or any value outside 0 to numStrips-1 leaves all labels on the latched
        // colour.
        if (juce::isPositiveAndBelow (state.activeStrip, numStrips) && state.activeColour != state.latchedColour())
            state.labels[(size_t) state.activeStrip] = stripLabel (key, state.activeStrip, state.activeColour);
    }

    // The fingered name and numeral depend on the key, which sameLabels covers, so they are
    // rebuilt when the chord changes or when any label input moved.
    if (state.fingeredChord == shown.fingeredChord && sameLabels)
    {
        state.fingeredName = shown.fingeredName;
        state.fingeredNumeral = shown.fingeredNumeral;
    }
    else
    {
        const auto chord = FingeredChord::unpack (state.fingeredChord);
        state.fingeredName = juce::String::fromUTF8 (fingeredChordName (chord, key).c_str());
        state.fingeredNumeral = juce::String::fromUTF8 (fingeredNumeral (chord, key).c_str());
    }

    state.pressedStrip = pointers.pressedStrip;
    state.pressedVariant = pointers.pressedVariant;
    state.heldVariants = pointers.heldVariants;
    state.valueShownOnKnob = pointers.valueShownOnKnob;
    state.keyboardListening = pointers.keyboardListening;
    state.keyboardOctave = pointers.keyboardOctave;
    state.pointerHint = pointers.pointerHint;

    // Fills the level trace and the clock, the same way the cheap path does.
    moveOn (state);
    state.takeReady = processor.currentTake().hasNotes();
    state.hint = hintFor (state.audioRunning);
    return state;
}

} // namespace tessarel
