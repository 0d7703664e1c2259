/*
 * Maps typed characters to keyboard actions by finding them in fixed key strings, where a
 * character's position in its string becomes the binding's value. The strip, colour and piano
 * strings have no character in common, so the order of the checks never changes a result.
 * pianoNote and legend both clamp the octave to lowestOctave..highestOctave.
 */
#include "editor/KeyMap.h"

namespace tessarel::KeyMap
{
namespace
{
    constexpr const char* stripKeys = "qwertyui";
    constexpr const char* colourKeys = "1234567890";
    // Semitones 0..16 from the row's C: the bottom row is white, the home row black.
    constexpr const char* pianoKeys = "zsxdcvgbhnjm,l.;/";

    int indexIn (const char* keys, juce::juce_wchar c) noexcept
    {
        for (int i = 0; keys[i] != 0; ++i)
            if ((juce::juce_wchar) keys[i] == c)
                return i;
        // Also returned for the NUL character, since the loop stops at the terminator before
        // comparing it.
        return -1;
    }
} // namespace

Binding bindingFor (juce::juce_wchar character) noexcept
{
    // Lowering the case first lets a shifted key or caps lock still match the lower-case strings.
    const auto c = juce::CharacterFunctions::toLowerCase (character);
    if (const int strip = indexIn (stripKeys, c); strip >= 0)
        return { Action::strip, strip };
    if (const int colour = indexIn (colourKeys, c); colour >= 0)
        return { Action::colour, colour };
    if (const int semitone = indexIn (pianoKeys, c); semitone >= 0)
        return { Action::piano, semitone };
    if (c == '-')
        return { Action::octaveDown, 0 };
    if (c == '=')
        return { Action::octaveUp, 0 };
    return {};
}

const juce::String& boundCharacters()
{
    // Built on the first call and shared after that.
    static const juce::String all = juce::String (stripKeys) + colourKeys + pianoKeys + "-=";
    return all;
}

int pianoNote (int octave, int semitone) noexcept
{
    // The semitone is not clamped, so the piano row's 0..16 can reach past the octave. For
    // example, octave 4 and semitone 0 give 12 * 5 = 60, and octave 9 is clamped to 7, giving 96
    // plus the semitone.
    return 12 * (juce::jlimit (lowestOctave, highestOctave, octave) + 1) + semitone;
}

juce::String legend (int octave)
{
    return juce::String::fromUTF8 ("Keys: Q\xe2\x80\x93I strips  \xc2\xb7  1\xe2\x80\x93" "0 colours  \xc2\xb7  Z\xe2\x80\x93/ piano from C")
           + juce::String (juce::jlimit (lowestOctave, highestOctave, octave))
           + juce::String::fromUTF8 ("  \xc2\xb7  \xe2\x88\x92 = octave");
}

} // namespace tessarel::KeyMap
