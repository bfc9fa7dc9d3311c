#pragma once

#include <functional>

//==============================================================================
// Whether two floats hold the very same value. For the few places that mean exactly that (a
// meter that has not moved, a scale that is a whole number), where a tolerance would be wrong;
// spelled as a call so that the framework's recommended -Wfloat-equal, which flags every `==`
// between floats, stays on for the rest of the code.
inline bool exactlyEqual (float a, float b) noexcept
{
    return std::equal_to<float>() (a, b);
}
