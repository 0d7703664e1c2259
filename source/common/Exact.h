#pragma once

#include <functional>

namespace tessarel
{

// Floating-point values compared exactly, where exactness is the point: a value that has not
// moved since it was last seen, a filter state that has truly come to rest, a step already
// fired. Spelled out, it says so, and the compiler's warning about == on floats stays useful
// everywhere else.
template <typename T>
constexpr bool exactlyEqual (T a, T b) noexcept
{
    return std::equal_to<T>() (a, b);
}

} // namespace tessarel
