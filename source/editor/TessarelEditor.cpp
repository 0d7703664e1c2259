#include "editor/TessarelEditor.h"

#include "editor/PanelPainter.h"
#include "processor/TessarelProcessor.h"

#include <cmath>

namespace tessarel
{

TessarelEditor::TessarelEditor (TessarelProcessor& p) : AudioProcessorEditor (p), processor (p)
{
    setResizable (true, true);
    setResizeLimits (800, 475, 1920, 1140);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // The backdrop covers every pixel, so nothing behind the editor needs painting first.
    setOpaque (true);
    setSize (1120, 665);
    startTimer (33);
}

TessarelEditor::~TessarelEditor()
{
    stopTimer();

    // Closing the window in the middle of a gesture must not leave the host waiting for its
    // end, nor the chord of a held strip sounding with nobody left to release it.
    if (draggedKnob >= 0)
        if (auto* parameter = findParameter (Controls::knobTable()[(size_t) draggedKnob].parameterID))
            parameter->endChangeGesture();

    if (pressedStrip >= 0)
        processor.pushStripEvent (pressedStrip, pressedVariant, false);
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
void TessarelEditor::paint (juce::Graphics& g)
{
    PanelState state;
    state.style = (int) rawValue (ParamIDs::style);
    state.pattern = (int) rawValue (ParamIDs::pattern);
    state.notesView = isOn (ParamIDs::notes);
    state.sustain = isOn (ParamIDs::sustain);
    state.key = (int) rawValue (ParamIDs::key);
    state.minor = isOn (ParamIDs::minor);
    state.voicing = (int) rawValue (ParamIDs::voicing);
    for (size_t i = 0; i < state.knobValues.size(); ++i)
        state.knobValues[i] = rawValue (Controls::knobTable()[i].parameterID);

    state.engineReady = processor.engineReady.load();
    state.activeStrip = processor.activeStrip.load();
    state.currentStep = processor.currentStep.load();
    state.bpm = processor.currentBpm.load();
    state.followingHost = processor.followingHost.load();

    state.numerals = processor.stripNumerals();
    state.chordNames = processor.stripChordNames();
    if (state.notesView)
        for (int i = 0; i < numStrips; ++i)
            state.toneCells[(size_t) i] = processor.stripToneCells (i);

    state.pressedStrip = pressedStrip;
    state.pressedVariant = pressedVariant;
    state.levelHistory = levelHistory.data();
    state.levelHistorySize = levelHistorySize;
    state.levelWriteIndex = levelWriteIndex;
    state.animationTime = animationTime;

    const float scale = getScale();
    g.addTransform (juce::AffineTransform::scale (scale));
    paintPanel (g, state);
}

void TessarelEditor::timerCallback()
{
    animationTime += 0.033333335f;  // a nominal thirtieth of a second, whatever the timer managed

    // Lift quiet signals so the trace keeps moving, and never let a bar vanish completely.
    const float peak = processor.outputLevel.load();
    const float level = std::pow (peak > 0.0f ? peak : 0.0f, 0.6f) * 1.4f + 0.06f;
    levelHistory[(size_t) levelWriteIndex] = juce::jlimit (0.06f, 1.0f, level);
    levelWriteIndex = (levelWriteIndex + 1) % levelHistorySize;

    repaint();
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

    repaint();
}

void TessarelEditor::toggleParameter (const juce::String& parameterID)
{
    setParameterFromEditor (parameterID, isOn (parameterID) ? 0.0f : 1.0f);
}

void TessarelEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = toDesignSpace (e.position);

    // A lit strip is drawn lower, but answers where it rests.
    for (int i = 0; i < numStrips; ++i)
    {
        if (Controls::containsPoint (Controls::chordStripBounds (i), p))
        {
            pressedStrip = i;
            pressedVariant = Controls::chordStripVariantAt (p, isOn (ParamIDs::notes));
            processor.pushStripEvent (i, pressedVariant, true);
            repaint();
            return;
        }
    }

    const auto tabs = Controls::getStyleTabRow();
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        if (Controls::containsPoint (tabs[i], p))
        {
            setParameterFromEditor (ParamIDs::style, (float) i);
            return;
        }
    }

    for (int card = 0; card < Controls::numPatternCards; ++card)
    {
        if (Controls::containsPoint (Controls::patternCardBounds (card), p))
        {
            setParameterFromEditor (ParamIDs::pattern, (float) card);
            return;
        }
    }

    for (size_t i = 0; i < Controls::voicingBounds.size(); ++i)
    {
        if (Controls::containsPoint (Controls::voicingBounds[i], p))
        {
            setParameterFromEditor (ParamIDs::voicing, (float) i);
            return;
        }
    }

    for (int knob = 0; knob < Controls::numKnobs; ++knob)
    {
        if (! Controls::containsPoint (Controls::knobBounds (knob), p))
            continue;

        const auto& entry = Controls::knobTable()[(size_t) knob];
        draggedKnob = knob;
        dragStartY = p.y;
        dragStartValue = rawValue (entry.parameterID);

        if (auto* parameter = findParameter (entry.parameterID))
        {
            // One gesture from press to release, so the host records the whole turn as one edit.
            parameter->beginChangeGesture();

            // The reset belongs to the gesture that is already open rather than nesting a
            // second one on the same parameter. A drag that follows still starts from the
            // value under the press.
            if (e.getNumberOfClicks() >= 2)
            {
                const auto& range = parameter->getNormalisableRange();
                parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (entry.resetValue)));
                repaint();
            }
        }
        return;
    }

    if (Controls::containsPoint (Controls::chordsTabBounds, p))
        setParameterFromEditor (ParamIDs::notes, 0.0f);
    else if (Controls::containsPoint (Controls::notesTabBounds, p))
        setParameterFromEditor (ParamIDs::notes, 1.0f);
    else if (Controls::containsPoint (Controls::modeBounds, p))
        toggleParameter (ParamIDs::minor);
    else if (Controls::containsPoint (Controls::keyBounds, p))
        showKeyMenu (createKeyMenu(), makeKeyMenuCallback());
    else if (Controls::containsPoint (Controls::sustainBounds, p))
        toggleParameter (ParamIDs::sustain);
}

void TessarelEditor::mouseDrag (const juce::MouseEvent& e)
{
    // A held strip ignores the drag: sliding off it neither releases it nor plays another.
    if (draggedKnob < 0)
        return;

    const auto p = toDesignSpace (e.position);
    const float travel = e.mods.isShiftDown() ? 600.0f : 160.0f;
    const float value = juce::jlimit (0.0f, 1.0f, (dragStartY - p.y) / travel + dragStartValue);

    if (auto* parameter = findParameter (Controls::knobTable()[(size_t) draggedKnob].parameterID))
        parameter->setValueNotifyingHost (parameter->getNormalisableRange().convertTo0to1 (value));

    repaint();
}

void TessarelEditor::mouseUp (const juce::MouseEvent&)
{
    if (draggedKnob >= 0)
    {
        if (auto* parameter = findParameter (Controls::knobTable()[(size_t) draggedKnob].parameterID))
            parameter->endChangeGesture();
        draggedKnob = -1;
    }

    if (pressedStrip >= 0)
    {
        processor.pushStripEvent (pressedStrip, pressedVariant, false);
        pressedStrip = -1;
        repaint();
    }
}

//==============================================================================
juce::PopupMenu TessarelEditor::createKeyMenu() const
{
    // Plain ASCII names: the menu's font may lack the flat and sharp signs.
    static const char* const names[] { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    const int currentKey = (int) rawValue (ParamIDs::key);

    juce::PopupMenu menu;
    for (int pc = 0; pc < 12; ++pc)
        menu.addItem (pc + 1, names[pc], true, pc == currentKey);
    return menu;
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

void TessarelEditor::showKeyMenu (juce::PopupMenu menu, std::function<void (int)> onResult)
{
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), std::move (onResult));
}

void TessarelEditor::showStripAsPressed (int strip, int variant) noexcept
{
    pressedStrip = strip;
    pressedVariant = variant;
    repaint();
}

} // namespace tessarel
