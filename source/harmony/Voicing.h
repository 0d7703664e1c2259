#pragma once

#include "harmony/ChordColours.h"
#include "harmony/Chords.h"

#include <array>
#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace tessarel
{

enum class Voicing { smooth = 0, open = 1, wide = 2 };

// A short list of MIDI notes in fixed storage, so voicing a chord on the audio thread
// never allocates.
template <size_t Capacity>
struct NoteList
{
    std::array<int, Capacity> notes {};
    int count = 0;

    void push (int note) { if (count < (int) Capacity) notes[(size_t) count++] = note; }
    void clear() { count = 0; }
    bool empty() const { return count == 0; }
    int size() const { return count; }
    int operator[] (int i) const { return notes[(size_t) i]; }
    const int* begin() const { return notes.data(); }
    const int* end() const { return notes.data() + count; }

    friend bool operator== (const NoteList& a, const NoteList& b)
    {
        return a.count == b.count && std::equal (a.begin(), a.end(), b.begin());
    }
};

// The close-position chord chosen for the last press (three or four notes, ascending);
// empty until the first chord is voiced.
using CloseChord = NoteList<4>;

// A voiced chord: three to five notes, in the order the arpeggio line indexes them.
using VoicedChord = NoteList<5>;

// Chooses the close-position chord (bottom note 52..64, every tone once, within an octave)
// that moves least from `previous` while staying near D4, stores it in `previous`, and
// shapes it by the voicing choice (the truncated "voicing" value; anything but 1 or 2 is
// Smooth). A triad: Smooth c0 c1 c2 c0+12, Open c0 c2 c1+12 c0+12, Wide c0-12 c0 c1 c2 c0+12.
// A four-note chord: Smooth c0 c1 c2 c3, Open c0 c2 c3 c1+12 (the second voice up an
// octave, as the triad's), Wide c0-12 c0 c1 c2 c3. Between a triad and a four-note chord
// one voice comes or goes: the others are compared position by position, leaving out the
// voice that costs least.
VoicedChord voiceChord (const ColouredChord& chord, int voicing, CloseChord& previous);
VoicedChord voiceChord (const ChordTones& tones, int voicing, CloseChord& previous);

// How far the voices move from one close chord (or voiced chord) to the next, in semitones,
// position by position; when one has a voice more, it is left out where that costs least.
// The bass note of a chord: its root in the octave from C2 (36) to B2 (47).
inline int bassRootFor (const ChordTones& tones) { return tones[0] + 36; }
inline int bassRootFor (const ColouredChord& chord) { return chord.root() + 36; }

int voiceMovement (const int* from, int fromCount, const int* to, int toCount);

template <size_t A, size_t B>
int voiceMovement (const NoteList<A>& from, const NoteList<B>& to)
{
    return voiceMovement (from.begin(), from.size(), to.begin(), to.size());
}

} // namespace tessarel
