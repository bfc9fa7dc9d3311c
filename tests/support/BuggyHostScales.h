#pragma once

#include <array>
#include <limits>

namespace testing_helpers
{
    // What buggy hosts and desktops have been seen to send as the editor's scale: none of them may
    // change the editor's size or break it. Shared by the editor's unit tests and the host check,
    // which sends them through the real formats.
    inline constexpr std::array<float, 8> kScalesBuggyHostsSend {
        0.0f,
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        -1.0f,
        1.0e-30f,
        1.0e30f,
        64.0f,
    };
} // namespace testing_helpers
