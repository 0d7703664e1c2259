#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tessarel::Palette
{
// The cabinet's named colours. Everything else in the drawing is a one-off shade that only
// makes sense where it is used, so it stays inline there.
inline const juce::Colour gold { 0xFFD9B779 };
inline const juce::Colour ink { 0xFF1C1915 };
inline const juce::Colour bronze { 0xFF8A6A32 };
inline const juce::Colour muted { 0xFF8C8270 };
inline const juce::Colour paleGold { 0xFFF1D9A6 };
inline const juce::Colour lightGold { 0xFFF1D79C };
inline const juce::Colour amber { 0xFFFFCF6B };
inline const juce::Colour white { 0xFFFFFFFF };
inline const juce::Colour black { 0xFF000000 };

// Captions on unlit buttons and cards.
inline const juce::Colour idleText { 0xFFB9AE9A };
// Rims of unlit buttons and the sustain toggle.
inline const juce::Colour idleRim { 0xFF4A4236 };
// Hairlines of the lower panel and unlit card outlines.
inline const juce::Colour hairline { 0xFF2E2A23 };
} // namespace tessarel::Palette
