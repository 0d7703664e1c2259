#pragma once

#include "editor/TessarelEditor.h"
#include "processor/TessarelProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

// A window driven the way a user drives it: pointer presses, drags and releases in design
// units, with the key menu and the take's folder and drags kept off the real desktop, and a
// processor behind it whose blocks the test runs.
namespace tessarel::test
{

// Keeps the key menu off the screen: the test sees what would have been shown and answers it.
class MenuCapturingEditor final : public TessarelEditor
{
public:
    using TessarelEditor::TessarelEditor;

    int menusShown = 0;
    juce::PopupMenu lastMenu;
    std::function<void (int)> pendingResult;
    std::vector<juce::StringArray> drags;  // what would have been dragged out of the window
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("takes", "");

protected:
    void startExternalDrag (const juce::StringArray& files) override { drags.push_back (files); }
    juce::File takeFolder() const override { return folder; }
    juce::File dragFolder() const override { return folder.getChildFile ("dragged"); }

    void showKeyMenu (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult) override
    {
        ++menusShown;
        lastMenu = menu;
        lastOptions = options;
        pendingResult = std::move (onResult);
    }

    // The keys the test holds down, and whether the window has the keyboard's focus.
    bool isKeyDown (int keyCode) const override { return keysDown.count (keyCode) > 0; }
    bool hasFocusForKeys() const override { return focused; }

public:
    juce::PopupMenu::Options lastOptions;
    std::set<int> keysDown;
    bool focused = true;
};

// Counts what the host would see of one parameter.
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, open = 0, maxOpen = 0, changes = 0, changesOutsideGesture = 0;

    void parameterValueChanged (int, float) override
    {
        ++changes;
        if (open == 0)
            ++changesOutsideGesture;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            maxOpen = juce::jmax (maxOpen, ++open);
        }
        else
        {
            ++ends;
            --open;
        }
    }
};

class EditorHarness : public ::testing::Test
{
protected:
    EditorHarness()
    {
        processor.prepareToPlay (48000.0, 256);
        editor = std::make_unique<MenuCapturingEditor> (processor);
    }

    ~EditorHarness() override { editor.reset(); }

    // Boundary cases are written in design units; at scale 1 they reach the editor unrounded.
    void useUnitScale() { editor->setSize (1280, 760); }

    float raw (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::MouseEvent eventAtPixel (juce::Point<float> pixel, int clicks = 1,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                   std::optional<juce::MouseInputSource> source = {})
    {
        const auto now = eventTime.value_or (juce::Time::getCurrentTime());
        return juce::MouseEvent (source.value_or (juce::Desktop::getInstance().getMainMouseSource()), pixel, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), now, pixel, now,
                                 clicks, false);
    }

    juce::Point<float> toPixel (juce::Point<float> design) const { return design * editor->getScale(); }

    void pressAt (juce::Point<float> design, int clicks = 1) { editor->mouseDown (eventAtPixel (toPixel (design), clicks)); }

    void dragTo (juce::Point<float> design, bool shift = false)
    {
        const auto mods = shift ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)
                                : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        editor->mouseDrag (eventAtPixel (toPixel (design), 1, mods));
    }

    void releaseAt (juce::Point<float> design) { editor->mouseUp (eventAtPixel (toPixel (design))); }

    void click (juce::Point<float> design)
    {
        pressAt (design);
        releaseAt (design);
    }

    // One pointer's press, drag and release, for tests with two pointers down at once.
    void pressWith (const juce::MouseInputSource& source, juce::Point<float> design, int clicks = 1)
    {
        editor->mouseDown (eventAtPixel (toPixel (design), clicks, juce::ModifierKeys::leftButtonModifier, source));
    }
    void dragWith (const juce::MouseInputSource& source, juce::Point<float> design)
    {
        editor->mouseDrag (eventAtPixel (toPixel (design), 1, juce::ModifierKeys::leftButtonModifier, source));
    }
    void releaseWith (const juce::MouseInputSource& source, juce::Point<float> design)
    {
        editor->mouseUp (eventAtPixel (toPixel (design), 1, juce::ModifierKeys::leftButtonModifier, source));
    }

    void runBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // When set, the time every synthetic event carries.
    std::optional<juce::Time> eventTime;

    // A computer key typed and held, then let go.
    void keyDown (juce::juce_wchar character)
    {
        const juce::KeyPress key (character, 0, character);
        editor->keysDown.insert (key.getKeyCode());
        editor->keyStateChanged (true);
        editor->keyPressed (key);
    }
    void keyUp (juce::juce_wchar character)
    {
        editor->keysDown.erase (juce::KeyPress (character, 0, character).getKeyCode());
        editor->keyStateChanged (false);
    }

    TessarelProcessor processor { TessarelProcessor::Options::withoutSamples() };
    std::unique_ptr<MenuCapturingEditor> editor;
};

inline juce::Point<float> centreOf (juce::Rectangle<float> r) { return r.getCentre(); }

// A window's peer with no window behind it: enough for JUCE to route a pointer's event
// through it, with no display needed.
class WindowlessPeer final : public juce::ComponentPeer
{
public:
    explicit WindowlessPeer (juce::Component& c) : ComponentPeer (c, 0) {}
    using ComponentPeer::localToGlobal;
    using ComponentPeer::globalToLocal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>&, bool) override {}
    juce::Rectangle<int> getBounds() const override { return component.getBounds(); }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p; }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p; }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int>, bool) const override { return false; }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
#if JUCE_MAJOR_VERSION >= 8
    bool isShowing() const override { return false; }
#endif
};

// A second pointer besides the mouse. JUCE makes touch sources only on systems with touch
// screens, but a pen is its own source everywhere; a pen event through a peer brings it into
// being the way a tablet's first event would.
inline juce::MouseInputSource secondPointer()
{
    const auto findPen = [] () -> std::optional<juce::MouseInputSource> {
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isPen())
                return source;
        return {};
    };

    if (auto pen = findPen())
        return *pen;

    {
        juce::Component probe;
        WindowlessPeer peer (probe);
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, { 4.0f, 4.0f }, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }

    const auto pen = findPen();
    EXPECT_TRUE (pen.has_value()) << "no pen source";
    return pen.value_or (juce::Desktop::getInstance().getMainMouseSource());
}

} // namespace tessarel::test
