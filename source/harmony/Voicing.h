#pragma once

#include "harmony/Chords.h"

#include <array>
#include <algorithm>
#include <cstddef>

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

// The close triad chosen for the last press; empty until the first chord is voiced.
using Triad = NoteList<3>;

// A voiced chord: three to five notes, in the order the arpeggio line indexes them.
using VoicedChord = NoteList<5>;

// Chooses the close-position triad (bottom note 52..64) that moves least from `previous`
// while staying near D4, stores it in `previous`, and shapes it by the voicing choice
// (the truncated "voicing" value; anything but 1 or 2 is Smooth).
VoicedChord voiceChord (const ChordTones& tones, int voicing, Triad& previous);

// The bass note of a chord: its root in the octave from C2 (36) to B2 (47).
inline int bassRootFor (const ChordTones& tones) { return tones[0] + 36; }

} // namespace tessarel
