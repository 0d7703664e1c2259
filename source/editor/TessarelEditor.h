#pragma once

#include "editor/Layout.h"
#include "editor/LiveState.h"
#include "editor/MenuLook.h"
#include "editor/PanelPainter.h"
#include "editor/PanelRows.h"
#include "editor/TakeFiles.h"
#include "editor/TapTempo.h"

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
    // Over a knob the knob shows its value; over the capture button the hint line says what
    // it does.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    // The wheel turns the knob under the pointer, and the tempo on the tempo line.
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // The computer keyboard (KeyMap.h), while the window listens to it: in the standalone
    // from the start, in a plug-in after a click on the hint line, so a host keeps its
    // shortcuts until the player asks for the keys.
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void visibilityChanged() override;
    void listenToKeyboard (bool shouldListen);
    bool isListeningToKeyboard() const noexcept { return keyboardListening; }
    int getKeyboardOctave() const noexcept { return keyboardOctave; }

    void paint (juce::Graphics& g) override;
    // A new size repaints everything, and is remembered in the state.
    void resized() override;
    void parentHierarchyChanged() override;
    // Limits the window's size to what fits on a screen of this free area.
    void fitToScreen (juce::Rectangle<int> area);

    // One animation tick: advances the sparkle, records the output level, and repaints what
    // now looks different.
    void timerCallback() override;

    // The timer's two paces. While anything on the panel moves (a control, the playhead, the
    // level trace, a pointer) it ticks every activeInterval ms; after restAfterTicks ticks in
    // which nothing but the sparkle's pulse moved it slows to restingInterval ms, and the
    // first change it then sees, or any interaction, brings it back at once.
    static constexpr int activeInterval = 33, restingInterval = 100, restAfterTicks = 60;
    bool isResting() const noexcept { return getTimerInterval() == restingInterval; }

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
    // Where and how it opens: under the key selector, in the window's own look.
    juce::PopupMenu::Options keyMenuOptions();
    MenuLook& getMenuLook() noexcept { return menuLook; }
    void handleKeyMenuResult (int result);
    // A result handler that is safe to call after this editor has gone.
    std::function<void (int)> makeKeyMenuCallback();

    // Keeps the take as a MIDI file of its own in the take folder, named by the date and time
    // to the millisecond, and says where on the hint line for a few seconds. Returns the file, or nothing when there was
    // no take or it could not be written (the hint line says which).
    std::optional<juce::File> saveTake();
    // What the hint line says over the capture button, and after a click with nothing to keep.
    static juce::String captureHelpText();
    static juce::String captureNothingYetText();
    // Writes the take to a fresh file in the drag folder, for a drag out of the window; the
    // copies of earlier drags stay until they are an hour old, for receivers still reading.
    std::optional<juce::File> writeTakeForDrag();

    // Shows a strip as held by the mouse without pressing it, for still pictures.
    void showStripAsPressed (int strip, int variant);
    // Shows a knob's value as the pointer over it would (-1: none), for still pictures.
    void showKnobValue (int knob);

    int getPressedStrip() const noexcept { return pressedStrip; }
    int getPressedVariant() const noexcept { return pressedVariant; }
    int getDraggedKnob() const noexcept { return draggedKnob != nullptr ? draggedKnob->index : -1; }
    int getHoveredKnob() const noexcept { return hoveredKnob; }
    float getAnimationTime() const noexcept { return live.getAnimationTime(); }
    const std::array<float, levelHistorySize>& getLevelHistory() const noexcept { return live.getLevelHistory(); }
    int getLevelWriteIndex() const noexcept { return live.getLevelWriteIndex(); }

protected:
    // Opens the key menu; the result arrives later, on the message thread.
    virtual void showKeyMenu (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult);
    // The free area of the screen the window is on (or will open on).
    virtual juce::Rectangle<int> screenArea() const;
    // Whether a key (a KeyPress key code) is down now.
    virtual bool isKeyDown (int keyCode) const { return juce::KeyPress::isKeyCurrentlyDown (keyCode); }
    // Whether the keys reach this window now (it, or a part of it, has the keyboard focus).
    virtual bool hasFocusForKeys() const { return hasKeyboardFocus (true); }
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
    // A strip held by a key of the computer keyboard counts as a pointer of its own.
    static constexpr int keyPointerBase = 1000;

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
    void pressStrip (Pointer pointer, int strip, int variant);
    // A held strip follows its pointer across the strips (and down a notes column's cells).
    void slideStrip (Pointer pointer, juce::Point<float> p);
    void pointAt (juce::Point<float> p);
    void turnBy (const ParameterInfo& info, float plainDelta);
    void releaseTempo (const juce::MouseEvent& e);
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
    float dragStartX = 0.0f;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    PanelState shown;
    // Back to the active pace, counting the quiet ticks afresh.
    void keepActivePace();
    int quietTicks = 0;  // in a row, at the active pace

    MenuLook menuLook;
    int hoveredKnob = -1;
    juce::String pointerHint;

    std::optional<Pointer> tempoPointer; // the pointer pressed on the tempo line
    juce::Point<float> tempoDownAt;      // design units
    float tempoStartValue = 120.0f;
    bool tempoDragged = false;
    TapTempo taps;

    bool keyboardListening = false;
    int keyboardOctave = 4;
    // A bound key held down, and what its press started: a strip or a piano note.
    struct HeldKey
    {
        int keyCode;
        int strip = -1;
        int note = -1;
    };
    std::vector<HeldKey> keysHeld;
    void releaseKey (const HeldKey& key);

    std::optional<Pointer> capturePointer;  // the pointer pressed on the capture button
    juce::Point<float> captureDownAt;
    bool captureDragged = false;
    DraggedTakes draggedTakes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessarelEditor)
};

} // namespace tessarel
