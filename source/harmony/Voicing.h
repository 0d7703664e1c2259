#pragma once

#include "harmony/ChordColours.h"
#include "harmony/Chords.h"
#include "harmony/ToneList.h"

namespace tessarel
{

enum class Voicing { smooth = 0, open = 1, wide = 2 };

// The close-position chord chosen for the last press (every tone of the chord once,
// ascending); empty until the first chord is voiced.
using CloseChord = ToneList<maxChordTones>;

// A voiced chord, in the order the arpeggio line indexes them: a triad's three tones with a
// doubled bottom note and Wide's bass octave make five notes; a larger chord sounds each
// tone once, plus Wide's bass octave.
using VoicedChord = ToneList<maxChordTones + 2>;

// Chooses the close-position chord (bottom note 52..64, every tone once, within an octave)
// that moves least from `previous` while staying near D4, stores it in `previous`, and
// shapes it by the voicing choice (the truncated "voicing" value; anything but 1 or 2 is
// Smooth). A triad: Smooth c0 c1 c2 c0+12, Open c0 c2 c1+12 c0+12, Wide c0-12 c0 c1 c2 c0+12.
// A chord of four tones or more: Smooth c0 c1 c2 c3…, Open c0 c2 c3… c1+12 (the second
// voice up an octave, as the triad's), Wide c0-12 c0 c1 c2 c3…. Between a triad and a
// four-note chord one voice comes or goes: the others are compared position by position,
// leaving out the voice that costs least.
VoicedChord voiceChord (const ColouredChord& chord, int voicing, CloseChord& previous);
VoicedChord voiceChord (const ChordTones& tones, int voicing, CloseChord& previous);

// The bass note of a chord: its root in the octave from C2 (36) to B2 (47).
inline int bassRootFor (const ChordTones& tones) { return tones[0] + 36; }
inline int bassRootFor (const ColouredChord& chord) { return chord[0] + 36; }

// How far the voices move from one close chord (or voiced chord) to the next, in semitones,
// position by position; when one has more voices, the one left out is where that costs
// least (and any further ones at the top).
int voiceMovement (const int* from, int fromCount, const int* to, int toCount);

template <int A, int B>
int voiceMovement (const ToneList<A>& from, const ToneList<B>& to)
{
    return voiceMovement (from.begin(), from.size(), to.begin(), to.size());
}

} // namespace tessarel
