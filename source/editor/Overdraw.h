#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel is repainted in full on every tick, and much of what is painted first is hidden
// again by opaque faces painted later: the backdrop under the strips and the lower panel, the
// drop shadows under the strips and cards. These clips skip the pixels that cannot show.
//
// The picture stays exactly the same: a pixel is left out only when it lies wholly inside an
// opaque shape that is painted over it afterwards, which sets every such pixel completely.
// Clip rectangles are whole design units; the renderer widens a single kept rectangle to whole
// pixels and narrows a left-out one to whole pixels, both on the safe side. (A kept list of
// rectangles is not safe: JUCE 8 clips to it with antialiased edges when the paint is scaled.)
namespace tessarel::Overdraw
{

// Leaves out the inside of an opaque rounded rectangle that will be painted later.
void excludeInteriorOf (juce::Graphics& g, juce::Rectangle<float> cover, float cornerRadius);

// Leaves out the inside of an opaque disc that will be painted later: the largest square of
// whole design units that stays two units clear of its rim.
void excludeInteriorOfDisc (juce::Graphics& g, juce::Point<float> centre, float radius);

// For a shadow that only peeks out under the lower edge of an opaque rounded face: keeps the
// face's side edges (where its antialiasing lets the shadow through) and the band from the
// start of the lower corners down to shadowBottom.
void clipToShadowBelow (juce::Graphics& g, juce::Rectangle<float> face, float cornerRadius, float shadowBottom);

} // namespace tessarel::Overdraw
