#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ui/wheels/WheelDirection.h"

namespace qw {

// Turns the arrow keys held into a wheel direction, and keeps a diagonal for a few ticks while
// only one of its sides is still held: the player rarely lets go of both keys of a diagonal in
// the same frame. Script thread only.
class WheelPointer {
public:
    // A diagonal survives one of its sides held alone for GraceTicks - 1 ticks.
    static constexpr int32_t GraceTicks = 8;

    // Right minus Left and Down minus Up, each -1, 0 or 1.
    struct Step {
        int32_t Horizontal = 0;
        int32_t Vertical = 0;
        bool operator==(const Step&) const = default;
    };

    // The step of every direction, in direction order.
    static constexpr std::array<Step, 8> Steps = {{
        {0, -1},   // Up
        {1, -1},   // UpRight
        {1, 0},    // Right
        {1, 1},    // DownRight
        {0, 1},    // Down
        {-1, 1},   // DownLeft
        {-1, 0},   // Left
        {-1, -1},  // UpLeft
    }};

    // The direction the held arrows (WheelArrows bits) step to; none when they cancel out or none
    // is held.
    static std::optional<WheelDirection> Held(int32_t arrows);
    // Whether `side` is one of the two sides of the diagonal `diagonal` (Up and Right of UpRight).
    // False when either is absent or the second is no diagonal.
    static bool IsSideOf(std::optional<WheelDirection> side, std::optional<WheelDirection> diagonal);
    // A direction's step; a value that is no direction is refused (std::out_of_range "direction").
    static Step StepOf(WheelDirection direction);

    // This tick's direction for the held arrows.
    std::optional<WheelDirection> Steady(int32_t arrows);
    // Forgets the direction last reported.
    void Reset();

private:
    std::optional<WheelDirection> steady_;
    int32_t waited_ = 0;
};

}  // namespace qw
