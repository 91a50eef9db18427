#include "host/windows/MouseWheel.h"

#include <algorithm>
#include <limits>

namespace qw {

void MouseWheel::Turn(std::int32_t delta) {
    std::lock_guard<std::mutex> lock(gate_);
    // A wheel nobody takes keeps filling; the sum stops at the ends of its range.
    const std::int64_t sum = std::int64_t{turned_} + delta;
    turned_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t MouseWheel::Take() {
    std::lock_guard<std::mutex> lock(gate_);
    const std::int32_t notches = turned_ / Notch;
    turned_ %= Notch;
    return notches;
}

}  // namespace qw
