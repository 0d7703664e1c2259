#pragma once

#include <array>
#include <cstring>
#include <string>

namespace tessarel
{

// A short UTF-8 text in fixed storage, so chord names can be put together on the audio
// thread (for the take's markers) without allocating. What does not fit is cut off at a
// character boundary, never inside a multi-byte character.
template <int Capacity>
struct ShortText
{
    static_assert (Capacity > 1);
    std::array<char, (size_t) Capacity> chars {};
    int length = 0;

    ShortText& append (const char* text) noexcept
    {
        if (text == nullptr)
            return *this;
        const int available = Capacity - 1 - length;
        int n = (int) std::strlen (text);
        if (n > available)
        {
            n = available;
            // Back off to the start of a character: continuation bytes are 10xxxxxx.
            while (n > 0 && (static_cast<unsigned char> (text[n]) & 0xc0) == 0x80)
                --n;
        }
        std::memcpy (chars.data() + length, text, (size_t) n);
        length += n;
        chars[(size_t) length] = '\0';
        return *this;
    }
    template <int Other>
    ShortText& append (const ShortText<Other>& other) noexcept { return append (other.c_str()); }

    const char* c_str() const noexcept { return chars.data(); }
    bool empty() const noexcept { return length == 0; }
    std::string str() const { return std::string (chars.data(), (size_t) length); }
};

// Chord names and numerals: "G♭maj7/B♭" and the like fit with room to spare.
using ChordText = ShortText<48>;

} // namespace tessarel
