#include "ui/wheels/WheelPlaces.h"

#include <algorithm>

namespace qw {

std::vector<WheelDirection> WheelPlaces::Of(int64_t count) {
    const int64_t n = std::clamp<int64_t>(count, 0, MostPlaces);
    std::vector<WheelDirection> places;
    places.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        // i * 8 / n rounded, halves away from zero: (2 * 8i + n) / 2n in whole numbers.
        const int64_t place = (16 * i + n) / (2 * n) % 8;
        places.push_back(static_cast<WheelDirection>(place));
    }
    return places;
}

}  // namespace qw
