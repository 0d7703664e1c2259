/*
 * Derives what the panel shows from the parameter table and the harmony functions: the list of
 * knob parameters, each strip's labels in a key and colour, and small read-only tests on a
 * PanelState that drawing and repainting share. None of these functions changes the state they are
 * given, so the paint and the repaint comparison get the same answer from the same state.
 */
#include "editor/PanelState.h"

#include "harmony/Spelling.h"
#include "harmony/StyleTable.h"

namespace tessarel
{
namespace
{
    juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }
} // namespace

const std::vector<Param>& knobParameters()
{
    // Built once, on the first call, and kept for the program's life; the knobs follow the
    // parameter table's order.
    static const auto knobs = []
    {
        std::vector<Param> params;
        for (const auto& info : parameterTable())
            // The tempo has a line of its own; every other amount turns on a knob.
            if (info.kind == ParameterInfo::Kind::continuous && info.param != Param::tempo)
                params.push_back (info.param);
        return params;
    }();
    return knobs;
}

StripLabel stripLabel (Key key, int strip, ChordColour colour)
{
    StripLabel label;
    label.numeral = utf8 (colouredNumeral (key.minor, strip, colour));
    label.chordName = utf8 (colouredChordName (key, strip, colour));
    // The bass is the chord's first tone, spelled as the key spells it.
    label.bass = utf8 (noteName (spellRootInKey (key, stripChordTones (key, strip)[0])));
    label.cells = colouredToneCells (key, strip, colour);
    const auto cellLabels = colouredToneCellLabels (key, strip, colour);
    for (int i = 0; i < numToneCells; ++i)
        label.cellLabels[(size_t) i] = utf8 (cellLabels[(size_t) i]);
    return label;
}

std::array<StripLabel, numStrips> stripLabels (Key key, ChordColour colour)
{
    std::array<StripLabel, numStrips> labels;
    for (int i = 0; i < numStrips; ++i)
        labels[(size_t) i] = stripLabel (key, i, colour);
    return labels;
}

PanelState::PanelState()
{
    // Goes through set, so every parameter starts at the table's default and nothing is left at
    // the array's zero.
    for (const auto& info : parameterTable())
        set (info.param, info.defaultValue);
}

bool isStripLit (const PanelState& s, int strip) noexcept
{
    // A strip can be lit three ways at once: sounding, last pressed, or held by any pointer.
    return strip == s.activeStrip || strip == s.pressedStrip || s.heldVariants[(size_t) strip] >= 0;
}

int markedCell (const PanelState& s, int strip) noexcept
{
    // Only the notes view marks a cell, and only on a lit strip.
    if (! s.isOn (Param::notes) || ! isStripLit (s, strip))
        return -1;
    const int held = s.heldVariants[(size_t) strip];
    // A held strip's own variant wins over the last press; variants 0 and 1 mark no cell, so
    // variant 4 marks cell 2.
    const int variant = held >= 0 ? held : s.pressedVariant;
    return variant >= 2 ? variant - 2 : -1;
}

bool isCardSelected (const PanelState& s, int card) noexcept
{
    // The last card, "Off", stands for every value from noPattern up.
    const int pattern = s.asInt (Param::pattern);
    // For example, pattern noPattern + 1 still selects the card at noPattern.
    return card == pattern || (card == noPattern && pattern >= noPattern);
}

int playheadOf (const PanelState& s, int card) noexcept
{
    // A strip sounding, or a fingered chord from the chord zone, both count as playing.
    return isCardSelected (s, card) && (s.activeStrip >= 0 || s.fingeredChord >= 0) ? s.currentStep : -1;
}

juce::String keyboardHint (const PanelState& s)
{
    if (s.asInt (Param::chordInput) == (int) ChordInput::fingered)
    {
        // The split as a player reads it off the keyboard: F♯3, not 54.
        const int split = juce::jlimit (lowestSplit, highestSplit, s.asInt (Param::split));
        // Split 54: pitch class 54 % 12 = 6, octave 54 / 12 - 1 = 3.
        return utf8 ("MIDI: keys up to " + flatNoteName (split % 12) + std::to_string (split / 12 - 1)
                     + " are read as one chord for the band, the rest plays notes");
    }
    return utf8 ("MIDI: white keys C3\xe2\x80\x93" "C4 play the strips, their black keys colour the chord, the rest plays notes");
}

} // namespace tessarel
