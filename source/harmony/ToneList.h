#pragma once

#include <algorithm>
#include <array>

namespace tessarel
{

// A short list of tones (pitch classes or MIDI notes) in fixed storage, so colouring and
// voicing a chord on the audio thread never allocates. A push past the capacity is refused.
template <int Capacity>
struct ToneList
{
    static_assert (Capacity > 0);
    static constexpr int capacity = Capacity;

    std::array<int, (size_t) Capacity> notes {};
    int count = 0;

    bool push (int tone)
    {
        if (count >= Capacity)
            return false;
        notes[(size_t) count++] = tone;
        return true;
    }
    void clear() { count = 0; }
    bool empty() const { return count == 0; }
    bool full() const { return count == Capacity; }
    int size() const { return count; }
    int operator[] (int i) const { return notes[(size_t) i]; }
    int& operator[] (int i) { return notes[(size_t) i]; }
    const int* begin() const { return notes.data(); }
    const int* end() const { return notes.data() + count; }
    bool contains (int tone) const { return std::find (begin(), end(), tone) != end(); }

    friend bool operator== (const ToneList& a, const ToneList& b)
    {
        return a.count == b.count && std::equal (a.begin(), a.end(), b.begin());
    }
    friend bool operator!= (const ToneList& a, const ToneList& b) { return ! (a == b); }
};

// Most tones one chord can hold: root, third, fifth, seventh, ninth and eleventh, or five of
// them over a slash bass.
constexpr int maxChordTones = 6;

// A chord's tones as pitch classes in chord order: root first, then the third (or the tone
// that replaces it), the fifth, and the added tones in the order its colour names them.
using ChordToneList = ToneList<maxChordTones>;

} // namespace tessarel
