#pragma once

#include "editor/ClipMap.h"
#include "editor/PanelState.h"
#include "editor/Repaint.h"
#include "instrument/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tessarel
{

// What a press on a control does; TessarelEditor carries it out.
enum class Press
{
    none,      // furniture: nothing answers the mouse
    holdStrip, // plays the strip (chord, bass or one note) until that pointer lets go
    choose,    // writes the row's value to its parameter
    toggle,    // flips its parameter
    keyMenu,   // offers the twelve keys for its parameter
    turnKnob,  // drags its parameter up and down; a double-click restores the default
    capture,   // keeps the take on a click, hands it over as a file on a drag
    tempo,     // drags or wheels its parameter; a click without a drag is a tap of tap tempo
    keys,      // starts or stops the window listening to the computer keyboard
    section,   // asks the band for the row's section (intro, fill, ending)
};

// One part of the panel: a piece of furniture or a control. The same row is what the paint
// draws, what a click is tested against and what the repaints are worked out from, so
// drawing, clicking and repainting cannot disagree about a control.
struct PanelRow
{
    using Draw = void (*) (juce::Graphics&, const PanelRow&, const PanelState&, const ClipMap&);
    // Adds what must be repainted when the window goes from showing `shown` to `next`.
    using Changes = void (*) (const PanelRow&, const PanelState& shown, const PanelState& next, Repaints&);

    const char* name = "";
    int index = 0;                            // which cheek, strip, tab, card, button or knob
    const ParameterInfo* parameter = nullptr; // the parameter a control shows and writes
    Press press = Press::none;
    float value = 0.0f;            // what `choose` writes
    juce::Rectangle<float> bounds; // where it answers the mouse; empty for furniture
    juce::Rectangle<float> area;   // everything its drawing may touch (Layout.h)
    juce::String text;             // a control's fixed caption: "NOTES", "Wide", "VOLUME"
    Draw draw = nullptr;
    Changes changes = nullptr; // none: it always looks the same
    bool moves = false;        // its look follows the clock or the level trace (and nothing else)

    bool isControl() const noexcept { return press != Press::none; }
};

// Every part of the panel, back to front; built once. A press goes to the first control
// whose bounds hold it (no two controls' bounds overlap).
const std::vector<PanelRow>& panelRows();

// The control under a point (design units), or nothing.
const PanelRow* controlAt (juce::Point<float> p);

// The row of this name and index, or nothing: "strip" 3, "knob" 0, "sustain toggle".
const PanelRow* findPanelRow (const juce::String& name, int index = 0);

} // namespace tessarel
