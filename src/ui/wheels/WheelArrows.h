#pragma once

#include <cstdint>

namespace qw {

// The bits of the arrow keys held, as the scripts give them in a wheel's tick.
struct WheelArrows {
    static constexpr int32_t None = 0;
    static constexpr int32_t Up = 1;
    static constexpr int32_t Down = 2;
    static constexpr int32_t Left = 4;
    static constexpr int32_t Right = 8;
};

}  // namespace qw
