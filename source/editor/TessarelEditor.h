#pragma once

#include "editor/Layout.h"
#include "editor/LiveState.h"
#include "editor/PanelPainter.h"
#include "editor/PanelRows.h"
#include "editor/TakeFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tessarel
{

class TessarelProcessor;

// The instrument's window: one custom-painted panel. There are no child widgets apart from
// the resize grip; every control is a row of editor/PanelRows.h, drawn from the design
// coordinates of editor/Layout.h, and every click is tested against that row's bounds.
//
// Each interaction reads the whole state the panel shows (LiveState.h) and repaints only the
// areas that look different from what is on screen. A timer tick first checks whether
// anything but the sparkle's clock and the level trace moved, and when nothing did it
// repaints only what those two change, so a window left open with nothing moving costs next
// to nothing. Every paint draws that one state.
//
// Pointers are told apart by their input source (type and index): on a touch screen each
// finger holds its own strip and lets go of its own, and one knob turns at a time.
class TessarelEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr float designWidth = Layout::designWidth;
    static constexpr float designHeight = Layout::designHeight;
    static constexpr int levelHistorySize = LiveState::levelHistorySize;

    explicit TessarelEditor (TessarelProcessor& processor);
    ~TessarelEditor() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    // A new size repaints everything.
    void resized() override;

    // One animation tick: advances the sparkle, records the output level, and repaints what
    // now looks different.
    void timerCallback() override;

    // Reads the parameters and the processor afresh and repaints what looks different; the
    // timer and every interaction do this themselves.
    void showCurrentState();
    // What the window shows now.
    const PanelState& getShownState() const noexcept { return shown; }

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

    // Keeps the take as a MIDI file of its own in the take folder, named by the date and time
    // to the millisecond, and says where on the hint line for a few seconds. Returns the file, or nothing when there was
    // no take or it could not be written (the hint line says which).
    std::optional<juce::File> saveTake();
    // Writes the take to a fresh file in the drag folder, for a drag out of the window; the
    // copies of earlier drags stay until they are an hour old, for receivers still reading.
    std::optional<juce::File> writeTakeForDrag();

    // Shows a strip as held by the mouse without pressing it, for still pictures.
    void showStripAsPressed (int strip, int variant);

    int getPressedStrip() const noexcept { return pressedStrip; }
    int getPressedVariant() const noexcept { return pressedVariant; }
    int getDraggedKnob() const noexcept { return draggedKnob != nullptr ? draggedKnob->index : -1; }
    float getAnimationTime() const noexcept { return live.getAnimationTime(); }
    const std::array<float, levelHistorySize>& getLevelHistory() const noexcept { return live.getLevelHistory(); }
    int getLevelWriteIndex() const noexcept { return live.getLevelWriteIndex(); }

protected:
    // Opens the key menu; the result arrives later, on the message thread.
    virtual void showKeyMenu (juce::PopupMenu menu, std::function<void (int)> onResult);
    // Marks an area of the window (in pixels) for the next paint.
    virtual void repaintPixels (juce::Rectangle<int> area) { repaint (area); }
    // Hands files over as a drag out of the window, to a host's track or a file manager.
    virtual void startExternalDrag (const juce::StringArray& files);
    // Where a click keeps the take: the user's music folder, "Tessarel".
    virtual juce::File takeFolder() const;
    // Where a drag's copies of the take are written: "Tessarel takes" in the temporary folder.
    virtual juce::File dragFolder() const;

private:
    // A finger, a pen and the mouse are different pointers even when their indices agree.
    struct Pointer
    {
        juce::MouseInputSource::InputSourceType type = juce::MouseInputSource::InputSourceType::mouse;
        int index = -1;
        bool operator== (const Pointer& other) const noexcept { return type == other.type && index == other.index; }
    };
    static Pointer pointerOf (const juce::MouseEvent& e) noexcept;

    struct StripHold
    {
        Pointer pointer;
        int strip;
        int variant;
    };

    LiveState::Pointers pointers() const;
    PanelState readState() const { return live.read (shown, pointers()); }
    void repaintAreas (const Repaints& areas);
    void pressKnob (const PanelRow& knob, Pointer pointer, juce::Point<float> p, bool reset);
    // Lets go of whatever this pointer holds: its strip, and the knob when it turns one.
    void releasePointer (Pointer pointer);

    juce::RangedAudioParameter* findParameter (const juce::String& parameterID) const;
    float rawValue (const juce::String& parameterID) const;
    bool isOn (const juce::String& parameterID) const;
    void toggleParameter (const juce::String& parameterID);

    TessarelProcessor& processor;
    LiveState live;

    int pressedStrip = -1;    // the strip of the latest press still held, or one shown as held
    int pressedVariant = 0;   // kept after the release: the notes view still marks the last cell
    std::vector<StripHold> stripHolds;  // one per pointer down on a strip, oldest first
    const PanelRow* draggedKnob = nullptr;
    Pointer knobPointer;      // the one pointer turning draggedKnob
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    PanelState shown;

    std::optional<Pointer> capturePointer;  // the pointer pressed on the capture button
    juce::Point<float> captureDownAt;
    bool captureDragged = false;
    DraggedTakes draggedTakes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessarelEditor)
};

} // namespace tessarel
