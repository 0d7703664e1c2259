#include "editor/TessarelEditor.h"

#include "editor/Controls.h"
#include "editor/KeyMap.h"
#include "editor/WindowSize.h"
#include "processor/TessarelProcessor.h"

namespace tessarel
{

TessarelEditor::TessarelEditor (TessarelProcessor& p) : AudioProcessorEditor (p), processor (p), live (p)
{
    // Read before anything sizes the window: every resize is remembered.
    const int remembered = (int) p.apvts.state.getProperty (WindowSize::stateProperty, 0);
    setResizable (true, true);
    fitToScreen (screenArea());
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // The backdrop covers every pixel, so nothing behind the editor needs painting first.
    setOpaque (true);
    // Pop-up menus take the window's look.
    setLookAndFeel (&menuLook);
    // The standalone is the player's instrument, so its keys play; a plug-in leaves them to
    // the host until the player asks.
    keyboardListening = p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    setWantsKeyboardFocus (keyboardListening);
    shown = readState();
    // The size the window had when the state was saved, as far as this screen holds it.
    const int width = WindowSize::openingWidth (remembered, screenArea());
    setSize (width, WindowSize::heightFor (width));
    startTimer (activeInterval);
}

TessarelEditor::~TessarelEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);

    for (const auto& key : keysHeld)
        releaseKey (key);
    if (tempoPointer)
        if (auto* parameter = findParameter (ParamIDs::tempo))
            parameter->endChangeGesture();

    // Closing the window in the middle of a gesture must not leave the host waiting for its
    // end, nor the chord of a held strip sounding with nobody left to release it.
    if (draggedKnob != nullptr)
        if (auto* parameter = findParameter (draggedKnob->parameter->id))
            parameter->endChangeGesture();

    for (const auto& hold : stripHolds)
        processor.pushStripEvent (hold.strip, hold.variant, false);
}

//==============================================================================
float TessarelEditor::getScale() const noexcept
{
    return (float) getWidth() / designWidth;
}

juce::Point<float> TessarelEditor::toDesignSpace (juce::Point<float> editorPixel) const noexcept
{
    const float scale = getScale();
    return { editorPixel.x / scale, editorPixel.y / scale };
}

juce::RangedAudioParameter* TessarelEditor::findParameter (const juce::String& parameterID) const
{
    return processor.apvts.getParameter (parameterID);
}

float TessarelEditor::rawValue (const juce::String& parameterID) const
{
    // Read as the audio thread reads it, so a host's not-a-number draws as the bottom of
    // the range instead of sending the knob's angle into undefined arithmetic.
    if (auto* value = processor.apvts.getRawParameterValue (parameterID))
        return ParameterValues::read (value);
    return 0.0f;
}

bool TessarelEditor::isOn (const juce::String& parameterID) const
{
    return rawValue (parameterID) > 0.5f;
}

//==============================================================================
LiveState::Pointers TessarelEditor::pointers() const
{
    LiveState::Pointers held;
    held.pressedStrip = pressedStrip;
    held.pressedVariant = pressedVariant;
    for (const auto& hold : stripHolds)
        held.heldVariants[(size_t) hold.strip] = hold.variant;
    held.valueShownOnKnob = draggedKnob != nullptr ? draggedKnob->index : hoveredKnob;
    held.keyboardListening = keyboardListening && hasFocusForKeys();
    held.keyboardOctave = keyboardOctave;
    held.pointerHint = pointerHint;
    return held;
}

void TessarelEditor::repaintAreas (const Repaints& areas)
{
    for (const auto& area : areas)
        for (const auto& pixels : repaintRegion (area, getScale(), getWidth(), getHeight()))
            repaintPixels (pixels);
}

void TessarelEditor::showCurrentState()
{
    keepActivePace();
    auto next = readState();
    const auto changes = changedAreas (shown, next);
    shown = std::move (next);
    repaintAreas (changes);
}

void TessarelEditor::paint (juce::Graphics& g)
{
    paintWindow (g, shown, getScale());
}

void TessarelEditor::fitToScreen (juce::Rectangle<int> area)
{
    const int largest = WindowSize::largestOn (area);
    const int smallest = juce::jmin (WindowSize::smallestWidth, largest);
    setResizeLimits (smallest, WindowSize::heightFor (smallest), largest, WindowSize::heightFor (largest));
}

juce::Rectangle<int> TessarelEditor::screenArea() const
{
    // The screen the window is on, once it is on one; before, the main screen.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

void TessarelEditor::parentHierarchyChanged()
{
    // On a screen now (or another one): the window may grow no larger than it.
    if (isShowing())
    {
        fitToScreen (screenArea());
        if (getWidth() > WindowSize::largestOn (screenArea()))
        {
            const int width = WindowSize::largestOn (screenArea());
            setSize (width, WindowSize::heightFor (width));
        }
    }
}

void TessarelEditor::resized()
{
    // Remembered with the state, so the project (and the standalone's settings, which keep
    // the state) reopens the window at this size.
    processor.apvts.state.setProperty (WindowSize::stateProperty, getWidth(), nullptr);

    shown = readState();
    repaintPixels (getLocalBounds());
}

void TessarelEditor::timerCallback()
{
    // A thirtieth of a second a tick at the active pace, and as much longer as the pace is slower.
    live.tick ((float) getTimerInterval() / (float) activeInterval / 30.0f);
    if (! live.onlyMotionDiffers (shown, pointers()))
    {
        showCurrentState();
        return;
    }

    auto next = shown;
    live.moveOn (next);
    const bool traceMoved = next.levels != shown.levels;
    const auto changes = motionAreas (shown, next);
    shown = std::move (next);
    repaintAreas (changes);

    if (traceMoved)
        keepActivePace();
    else if (++quietTicks >= restAfterTicks && ! isResting())
        startTimer (restingInterval);
}

void TessarelEditor::keepActivePace()
{
    quietTicks = 0;
    if (isTimerRunning() && getTimerInterval() != activeInterval)
        startTimer (activeInterval);
}

//==============================================================================
void TessarelEditor::setParameterFromEditor (const juce::String& parameterID, float plainValue)
{
    if (auto* parameter = findParameter (parameterID))
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
        parameter->endChangeGesture();
    }

    showCurrentState();
}

void TessarelEditor::toggleParameter (const juce::String& parameterID)
{
    setParameterFromEditor (parameterID, isOn (parameterID) ? 0.0f : 1.0f);
}

TessarelEditor::Pointer TessarelEditor::pointerOf (const juce::MouseEvent& e) noexcept
{
    return { e.source.getType(), e.source.getIndex() };
}

void TessarelEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto pointer = pointerOf (e);
    const auto p = toDesignSpace (e.position);

    // A pointer cannot be down twice; if its release was lost, this press ends the old one.
    releasePointer (pointer);

    const auto* control = controlAt (p);
    if (control == nullptr)
        return;

    switch (control->press)
    {
        case Press::holdStrip:
            // A lit strip is drawn lower, but answers where it rests.
            pressStrip (pointer, control->index, Controls::chordStripVariantAt (p, isOn (ParamIDs::notes)));
            break;
        case Press::choose:
            setParameterFromEditor (control->parameter->id, control->value);
            break;
        case Press::toggle:
            toggleParameter (control->parameter->id);
            break;
        case Press::keyMenu:
            showKeyMenu (createKeyMenu(), keyMenuOptions(), makeKeyMenuCallback());
            break;
        case Press::tempo:
            if (auto* parameter = findParameter (ParamIDs::tempo))
            {
                // A drag sets the tempo, a click taps it: which one shows when the pointer
                // moves or comes up. One gesture covers the drag.
                tempoPointer = pointer;
                tempoDownAt = p;
                tempoStartValue = rawValue (ParamIDs::tempo);
                tempoDragged = false;
                parameter->beginChangeGesture();
            }
            break;
        case Press::keys:
            listenToKeyboard (! keyboardListening);
            break;
        case Press::turnKnob:
            pressKnob (*control, pointer, p, e.getNumberOfClicks() >= 2);
            break;
        case Press::capture:
            // Click or drag: which one is known only when the pointer moves or comes up.
            capturePointer = pointer;
            captureDownAt = e.position;
            captureDragged = false;
            break;
        case Press::section:
            processor.requestSection ((Section) control->index);
            break;
        case Press::none:
            break;
    }
}

void TessarelEditor::pressKnob (const PanelRow& knob, Pointer pointer, juce::Point<float> p, bool reset)
{
    // One knob gesture at a time: while one pointer turns a knob, a second one on any knob
    // is ignored, so the host never sees two gestures open or one left unclosed.
    if (draggedKnob != nullptr)
        return;

    auto* parameter = findParameter (knob.parameter->id);
    if (parameter == nullptr)
        return;

    draggedKnob = &knob;
    knobPointer = pointer;
    dragStartX = p.x;
    dragStartY = p.y;

    // One gesture from press to release, so the host records the whole turn as one edit.
    parameter->beginChangeGesture();

    // The reset belongs to the gesture that is already open rather than nesting a second one
    // on the same parameter. The drag then starts over from the reset value where the pointer
    // is, so the tremor of a hand after a double-click leaves the knob at its default.
    if (reset)
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (knob.parameter->defaultValue)));
    }

    dragStartValue = rawValue (knob.parameter->id);
    showCurrentState();
}

void TessarelEditor::mouseDrag (const juce::MouseEvent& e)
{
    // Pulled past a few pixels, the capture button hands the take over as a file.
    if (capturePointer && *capturePointer == pointerOf (e) && ! captureDragged && e.position.getDistanceFrom (captureDownAt) > 5.0f)
    {
        captureDragged = true;
        if (const auto file = writeTakeForDrag())
            startExternalDrag ({ file->getFullPathName() });
        return;
    }

    const auto pointer = pointerOf (e);
    const auto p = toDesignSpace (e.position);

    // Up or to the right raises the tempo: two units a beat per minute, with Shift ten
    // units for a tenth. A few units of tremor still count as a tap.
    if (tempoPointer && *tempoPointer == pointer)
    {
        const float travel = (p.x - tempoDownAt.x) + (tempoDownAt.y - p.y);
        if (! tempoDragged && p.getDistanceFrom (tempoDownAt) < 3.0f)
            return;
        tempoDragged = true;
        const float perUnit = e.mods.isShiftDown() ? 0.01f : 0.5f;
        const float bpm = std::round ((tempoStartValue + travel * perUnit) * 10.0f) / 10.0f;
        if (auto* parameter = findParameter (ParamIDs::tempo))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (bpm)));
        showCurrentState();
        return;
    }

    slideStrip (pointer, p);

    // Only the pointer that took hold of a knob turns it.
    if (draggedKnob == nullptr || ! (pointer == knobPointer))
        return;

    // Up and to the right both turn it up, so a knob answers whichever way the hand moves.
    const float travel = e.mods.isShiftDown() ? 600.0f : 160.0f;
    const float value = juce::jlimit (0.0f, 1.0f, ((p.x - dragStartX) + (dragStartY - p.y)) / travel + dragStartValue);

    if (auto* parameter = findParameter (draggedKnob->parameter->id))
        parameter->setValueNotifyingHost (parameter->getNormalisableRange().convertTo0to1 (value));

    showCurrentState();
}

void TessarelEditor::mouseUp (const juce::MouseEvent& e)
{
    if (capturePointer && *capturePointer == pointerOf (e))
    {
        // A click lets go over the button it pressed.
        const auto* under = controlAt (toDesignSpace (e.position));
        if (! captureDragged && under != nullptr && under->press == Press::capture)
            saveTake();
        capturePointer.reset();
    }

    if (tempoPointer && *tempoPointer == pointerOf (e))
        releaseTempo (e);

    releasePointer (pointerOf (e));
    pointAt (toDesignSpace (e.position));
    showCurrentState();
}

void TessarelEditor::releasePointer (Pointer pointer)
{
    // A tempo press whose release was lost: its gesture ends, and it taps nothing.
    if (tempoPointer && *tempoPointer == pointer)
    {
        if (auto* parameter = findParameter (ParamIDs::tempo))
            parameter->endChangeGesture();
        tempoPointer.reset();
    }

    if (draggedKnob != nullptr && knobPointer == pointer)
    {
        if (auto* parameter = findParameter (draggedKnob->parameter->id))
            parameter->endChangeGesture();
        draggedKnob = nullptr;
    }

    // Each pointer lets go of its own strip; the others keep theirs.
    for (auto hold = stripHolds.begin(); hold != stripHolds.end(); ++hold)
    {
        if (hold->pointer == pointer)
        {
            processor.pushStripEvent (hold->strip, hold->variant, false);
            stripHolds.erase (hold);
            pressedStrip = stripHolds.empty() ? -1 : stripHolds.back().strip;
            break;
        }
    }
}

//==============================================================================
juce::PopupMenu TessarelEditor::createKeyMenu() const
{
    // Spelled as the key selector spells them (D♭, F♯), in the panel's face, which has the signs.
    const auto& names = parameterInfo (Param::key).labels;
    const int currentKey = (int) rawValue (ParamIDs::key);

    juce::PopupMenu menu;
    for (int pc = 0; pc < 12; ++pc)
        menu.addItem (pc + 1, names[pc], true, pc == currentKey);
    return menu;
}

juce::PopupMenu::Options TessarelEditor::keyMenuOptions()
{
    // Right under the key selector, at least as wide, its entries as tall as the button's text.
    menuLook.setScale (getScale());
    const auto button = (Layout::keySelector * getScale()).getSmallestIntegerContainer();
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withTargetScreenArea (localAreaToGlobal (button))
        .withMinimumWidth (button.getWidth())
        .withStandardItemHeight (juce::jmax (20, juce::roundToInt (26.0f * getScale())))
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);
}

void TessarelEditor::handleKeyMenuResult (int result)
{
    if (result > 0)
        setParameterFromEditor (ParamIDs::key, (float) (result - 1));
}

std::function<void (int)> TessarelEditor::makeKeyMenuCallback()
{
    // The menu can outlive the window; a late answer then has nobody to talk to.
    return [safeThis = juce::Component::SafePointer<TessarelEditor> (this)] (int result)
    {
        if (safeThis != nullptr)
            safeThis->handleKeyMenuResult (result);
    };
}

void TessarelEditor::showKeyMenu (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult)
{
    menu.setLookAndFeel (&menuLook);
    menu.showMenuAsync (options, std::move (onResult));
}

void TessarelEditor::showKnobValue (int knob)
{
    hoveredKnob = knob;
    showCurrentState();
}

void TessarelEditor::showStripAsPressed (int strip, int variant)
{
    pressedStrip = strip;
    pressedVariant = variant;
    showCurrentState();
}

} // namespace tessarel
