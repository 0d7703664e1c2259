// The window's answers to a pointer that moves without pressing, to the wheel and to the
// computer keyboard, and a held strip that follows its pointer across the strips.
#include "editor/TessarelEditor.h"

#include "editor/Controls.h"
#include "editor/Hints.h"
#include "editor/KeyMap.h"
#include "processor/TessarelProcessor.h"

#include <algorithm>

namespace tessarel
{

void TessarelEditor::pressStrip (Pointer pointer, int strip, int variant)
{
    pressedStrip = strip;
    pressedVariant = variant;
    stripHolds.push_back ({ pointer, strip, variant });
    processor.pushStripEvent (strip, variant, true);
    showCurrentState();
}

void TessarelEditor::slideStrip (Pointer pointer, juce::Point<float> p)
{
    const auto hold = std::find_if (stripHolds.begin(), stripHolds.end(), [&] (const StripHold& h) { return h.pointer == pointer; });
    if (hold == stripHolds.end())
        return;

    // Into the gap between strips, or off them, the chord held stays; the next strip entered
    // takes over. In the notes view each cell entered plays its note.
    const auto* under = controlAt (p);
    if (under == nullptr || under->press != Press::holdStrip)
        return;
    const bool notesView = isOn (ParamIDs::notes);
    const int variant = Controls::chordStripVariantAt (p, notesView);
    if (under->index == hold->strip && (! notesView || variant == hold->variant))
        return;

    processor.pushStripEvent (hold->strip, hold->variant, false);
    hold->strip = under->index;
    hold->variant = variant;
    pressedStrip = under->index;
    pressedVariant = variant;
    processor.pushStripEvent (hold->strip, hold->variant, true);
    showCurrentState();
}

//==============================================================================
void TessarelEditor::pointAt (juce::Point<float> p)
{
    const auto* under = controlAt (p);
    hoveredKnob = under != nullptr && under->press == Press::turnKnob ? under->index : -1;

    pointerHint = {};
    if (under != nullptr && under->press == Press::capture)
        pointerHint = captureHelpText();
    else if (under != nullptr && under->press == Press::tempo)
        pointerHint = tempoHelpText();
    else if (under != nullptr && under->press == Press::keys && ! keyboardListening)
        pointerHint = keysHelpText();
}

void TessarelEditor::mouseMove (const juce::MouseEvent& e)
{
    pointAt (toDesignSpace (e.position));
    showCurrentState();
}

void TessarelEditor::mouseExit (const juce::MouseEvent&)
{
    hoveredKnob = -1;
    pointerHint = {};
    showCurrentState();
}

void TessarelEditor::turnBy (const ParameterInfo& info, float plainDelta)
{
    setParameterFromEditor (info.id, juce::jlimit (info.minimum, info.maximum, rawValue (info.id) + plainDelta));
}

void TessarelEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto* under = controlAt (toDesignSpace (e.position));
    if (under == nullptr || under->parameter == nullptr)
        return;

    // Up (or right, on a sideways wheel) turns up; a reversed wheel is turned back.
    float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;
    const float fine = e.mods.isShiftDown() ? 0.2f : 1.0f;

    // A notch of a mouse wheel (about 0.2) moves a knob by a twentieth of its range and the
    // tempo by two beats per minute; a touchpad's small steps move it a little.
    if (under->press == Press::turnKnob && draggedKnob == nullptr)
    {
        hoveredKnob = under->index;
        turnBy (*under->parameter, delta * 0.25f * fine);
    }
    else if (under->press == Press::tempo && ! tempoPointer)
    {
        const float bpm = std::round ((rawValue (ParamIDs::tempo) + delta * 10.0f * fine) * 10.0f) / 10.0f;
        setParameterFromEditor (ParamIDs::tempo, bpm);
    }
}

void TessarelEditor::releaseTempo (const juce::MouseEvent& e)
{
    if (auto* parameter = findParameter (ParamIDs::tempo))
        parameter->endChangeGesture();
    tempoPointer.reset();

    if (! tempoDragged)
    {
        const auto& info = parameterInfo (Param::tempo);
        if (const auto bpm = taps.tap ((double) e.eventTime.toMilliseconds(), info.minimum, info.maximum))
            setParameterFromEditor (ParamIDs::tempo, (float) (std::round (*bpm * 10.0) / 10.0));
    }
}

//==============================================================================
void TessarelEditor::listenToKeyboard (bool shouldListen)
{
    if (! shouldListen)
        for (const auto& key : keysHeld)
            releaseKey (key);
    if (! shouldListen)
        keysHeld.clear();

    keyboardListening = shouldListen;
    setWantsKeyboardFocus (shouldListen);
    if (shouldListen && isShowing())
        grabKeyboardFocus();
    pointerHint = {};
    showCurrentState();
}

void TessarelEditor::visibilityChanged()
{
    if (keyboardListening && isShowing())
        grabKeyboardFocus();
}

void TessarelEditor::focusGained (FocusChangeType)
{
    showCurrentState();
}

void TessarelEditor::focusLost (FocusChangeType)
{
    // The releases of keys held while the focus moves away never arrive here.
    for (const auto& key : keysHeld)
        releaseKey (key);
    keysHeld.clear();
    showCurrentState();
}

void TessarelEditor::releaseKey (const HeldKey& key)
{
    if (key.strip >= 0)
        releasePointer ({ juce::MouseInputSource::InputSourceType::mouse, keyPointerBase + key.strip });
    if (key.note >= 0)
        processor.pushPianoKey (key.note, false);
}

bool TessarelEditor::keyPressed (const juce::KeyPress& key)
{
    // Shortcuts with a modifier are never ours.
    const auto mods = key.getModifiers();
    if (! keyboardListening || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (key == juce::KeyPress::escapeKey && processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        listenToKeyboard (false);
        return true;
    }

    const auto character = key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) key.getKeyCode();
    const auto binding = KeyMap::bindingFor (character);
    if (binding.action == KeyMap::Action::none)
        return false;

    // A key held down repeats; it already plays.
    const int keyCode = key.getKeyCode();
    if (std::any_of (keysHeld.begin(), keysHeld.end(), [&] (const HeldKey& held) { return held.keyCode == keyCode; }))
        return true;

    switch (binding.action)
    {
        case KeyMap::Action::strip:
        {
            const Pointer pointer { juce::MouseInputSource::InputSourceType::mouse, keyPointerBase + binding.value };
            releasePointer (pointer);
            pressStrip (pointer, binding.value, 0);
            keysHeld.push_back ({ keyCode, binding.value, -1 });
            break;
        }
        case KeyMap::Action::piano:
        {
            const int note = KeyMap::pianoNote (keyboardOctave, binding.value);
            if (note <= 127)
            {
                processor.pushPianoKey (note, true);
                keysHeld.push_back ({ keyCode, -1, note });
            }
            break;
        }
        case KeyMap::Action::colour:
            if (binding.value < numChordColours)
                setParameterFromEditor (ParamIDs::colour, (float) binding.value);
            break;
        case KeyMap::Action::octaveDown:
        case KeyMap::Action::octaveUp:
            // Held piano keys keep their notes and let them go where they were pressed.
            keyboardOctave = juce::jlimit (KeyMap::lowestOctave, KeyMap::highestOctave,
                                           keyboardOctave + (binding.action == KeyMap::Action::octaveUp ? 1 : -1));
            showCurrentState();
            break;
        case KeyMap::Action::none:
            break;
    }
    return true;
}

bool TessarelEditor::keyStateChanged (bool)
{
    if (! keyboardListening)
        return false;

    bool released = false;
    for (auto key = keysHeld.begin(); key != keysHeld.end();)
    {
        if (isKeyDown (key->keyCode))
        {
            ++key;
            continue;
        }
        releaseKey (*key);
        key = keysHeld.erase (key);
        released = true;
    }
    if (released)
        showCurrentState();
    return released;
}

} // namespace tessarel
