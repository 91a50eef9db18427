#pragma once

#include <cstdint>
#include <vector>

#include "ui/wheels/WheelDirection.h"

namespace qw {

// Where the items of a wheel sit: spread as evenly as the eight directions allow, the first
// always at the top. Script thread only (it keeps no state).
class WheelPlaces {
public:
    static constexpr int64_t MostPlaces = 8;

    // The directions of a wheel of `count` items, in item order; the count is clamped to 0..8.
    static std::vector<WheelDirection> Of(int64_t count);
};

}  // namespace qw
