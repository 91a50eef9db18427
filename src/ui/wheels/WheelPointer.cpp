/*
 * Reduces the arrow bits to a step, finds that step in Steps and smooths the result over time.
 * Steady compares what Held gives now with the direction it last settled on, and its grace period
 * is counted in calls, so it has to run once per tick.
 */
#include "ui/wheels/WheelPointer.h"

#include <stdexcept>
#include <string>

#include "ui/wheels/WheelArrows.h"

namespace qw {

std::optional<WheelDirection> WheelPointer::Held(int32_t arrows) {
    const Step held{
        ((arrows & WheelArrows::Right) != 0 ? 1 : 0) - ((arrows & WheelArrows::Left) != 0 ? 1 : 0),
        ((arrows & WheelArrows::Down) != 0 ? 1 : 0) - ((arrows & WheelArrows::Up) != 0 ? 1 : 0)};
    for (size_t i = 0; i < Steps.size(); ++i) {
        if (Steps[i] == held) {
            return static_cast<WheelDirection>(i);
        }
    }
    return std::nullopt;
}

WheelPointer::Step WheelPointer::StepOf(WheelDirection direction) {
    const auto index = static_cast<int32_t>(direction);
    if (index < 0 || index >= static_cast<int32_t>(Steps.size())) {
        throw std::out_of_range("direction: " + std::to_string(index) + " is no wheel direction");
    }
    return Steps[static_cast<size_t>(index)];
}

bool WheelPointer::IsSideOf(std::optional<WheelDirection> side, std::optional<WheelDirection> diagonal) {
    if (!side || !diagonal || *side == *diagonal) {
        return false;
    }
    const Step corner = StepOf(*diagonal);
    if (corner.Horizontal == 0 || corner.Vertical == 0) {
        return false;
    }
    const Step edge = StepOf(*side);
    return edge == Step{corner.Horizontal, 0} || edge == Step{0, corner.Vertical};
}

std::optional<WheelDirection> WheelPointer::Steady(int32_t arrows) {
    const std::optional<WheelDirection> held = Held(arrows);
    if (IsSideOf(held, steady_)) {
        // With GraceTicks at 8, waited_ goes from 1 to 7 while the diagonal is still returned. The
        // eighth call falls through and the side becomes the settled direction. Releasing all
        // arrows or turning elsewhere skips the wait.
        ++waited_;
        if (waited_ < GraceTicks) {
            return steady_;
        }
    }
    waited_ = 0;
    steady_ = held;
    return held;
}

void WheelPointer::Reset() {
    steady_.reset();
    waited_ = 0;
}

}  // namespace qw
