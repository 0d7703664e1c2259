#pragma once

#include "editor/Controls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace tessarel
{

class TessarelProcessor;

// The instrument's window: one custom-painted panel. There are no child widgets apart from
// the resize grip; every control is drawn from fixed design coordinates and every click is
// tested against the same coordinates (editor/Controls.h).
class TessarelEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr float designWidth = 1280.0f;
    static constexpr float designHeight = 760.0f;
    static constexpr int levelHistorySize = 72;

    explicit TessarelEditor (TessarelProcessor& processor);
    ~TessarelEditor() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    // One animation tick: advances the sparkle, records the output level, repaints.
    void timerCallback() override;

    //==============================================================================
    // Pixels per design unit; only the width counts, the aspect ratio keeps the height in step.
    float getScale() const noexcept;
    juce::Point<float> toDesignSpace (juce::Point<float> editorPixel) const noexcept;

    // Writes one parameter from a click, snapped to its legal values, inside its own
    // host-visible change gesture.
    void setParameterFromEditor (const juce::String& parameterID, float plainValue);

    // The key pop-up: its entries, and what a choice does (0 means dismissed).
    juce::PopupMenu createKeyMenu() const;
    void handleKeyMenuResult (int result);
    // A result handler that is safe to call after this editor has gone.
    std::function<void (int)> makeKeyMenuCallback();

    // Shows a strip as held by the mouse without pressing it, for still pictures.
    void showStripAsPressed (int strip, int variant) noexcept;

    int getPressedStrip() const noexcept { return pressedStrip; }
    int getPressedVariant() const noexcept { return pressedVariant; }
    int getDraggedKnob() const noexcept { return draggedKnob; }
    float getAnimationTime() const noexcept { return animationTime; }
    const std::array<float, levelHistorySize>& getLevelHistory() const noexcept { return levelHistory; }
    int getLevelWriteIndex() const noexcept { return levelWriteIndex; }

protected:
    // Opens the key menu; the result arrives later, on the message thread.
    virtual void showKeyMenu (juce::PopupMenu menu, std::function<void (int)> onResult);

private:
    juce::RangedAudioParameter* findParameter (const juce::String& parameterID) const;
    float rawValue (const juce::String& parameterID) const;
    bool isOn (const juce::String& parameterID) const;
    void toggleParameter (const juce::String& parameterID);

    TessarelProcessor& processor;

    int pressedStrip = -1;
    int pressedVariant = 0;  // kept after the release: the notes view still marks the last cell
    int draggedKnob = -1;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    std::array<float, levelHistorySize> levelHistory {};
    int levelWriteIndex = 0;  // also the oldest entry
    float animationTime = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessarelEditor)
};

} // namespace tessarel
