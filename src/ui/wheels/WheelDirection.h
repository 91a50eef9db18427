#pragma once

#include <cstdint>

namespace qw {

// The eight places of a wheel, clockwise from the top; the value is the direction number the
// scripts see. The centre, which is no direction, is WheelModel::Center (-1).
enum class WheelDirection : int32_t {
    Up = 0,
    UpRight = 1,
    Right = 2,
    DownRight = 3,
    Down = 4,
    DownLeft = 5,
    Left = 6,
    UpLeft = 7,
};

}  // namespace qw
