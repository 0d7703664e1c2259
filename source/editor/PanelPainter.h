#pragma once

#include "editor/ClipMap.h"
#include "editor/PanelState.h"
#include "editor/Repaint.h"

#include <juce_graphics/juce_graphics.h>

namespace tessarel
{

// The whole panel in design units, back to front, row by row (PanelRows.h); rows whose area
// the clip misses are left out.
void paintPanel (juce::Graphics& g, const PanelState& state, const ClipMap& clip = {});
// The panel into a context that draws in the window's pixels, `scale` of them to a design unit,
// leaving out what its clip misses: the window's paint.
void paintWindow (juce::Graphics& g, const PanelState& state, float scale);

// The areas (design units) that look different in `next` than in `shown`. A change that
// runs through the whole window (key, mode, view) gives the whole panel; otherwise each row
// says what of it changed.
Repaints changedAreas (const PanelState& shown, const PanelState& next);
// The same for two states that differ in their clock and level trace alone: only the rows
// that move by themselves are asked.
Repaints motionAreas (const PanelState& shown, const PanelState& next);

} // namespace tessarel
