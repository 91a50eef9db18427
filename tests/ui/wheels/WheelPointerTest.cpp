/*
 * Checks how held arrow bits become a wheel direction. Held, IsSideOf and StepOf are tested as
 * static functions whose answer depends on their arguments alone. Steady is tested on an object,
 * because it remembers the last diagonal between calls, and each call counts as one tick. The
 * order and number of Steady calls in a test are therefore part of what it checks.
 */
#include "ui/wheels/WheelPointer.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "ui/wheels/WheelArrows.h"

namespace qw {
namespace {

using D = WheelDirection;
constexpr int32_t U = WheelArrows::Up, Dn = WheelArrows::Down, L = WheelArrows::Left, R = WheelArrows::Right;

TEST(WheelPointer, HeldArrowsStepToTheirDirectionAndOppositesCancel) {
    struct Row {
        int32_t arrows;
        std::optional<WheelDirection> held;
    };
    // Opposites cancel per axis before the direction is chosen: up, left and right together leave
    // only up.
    const Row rows[] = {
        {WheelArrows::None, std::nullopt},
        {U, D::Up},
        {U | R, D::UpRight},
        {R, D::Right},
        {Dn | R, D::DownRight},
        {Dn, D::Down},
        {Dn | L, D::DownLeft},
        {L, D::Left},
        {U | L, D::UpLeft},
        {U | Dn, std::nullopt},
        {L | R, std::nullopt},
        {U | Dn | L | R, std::nullopt},
        {U | Dn | R, D::Right},
        {U | L | R, D::Up},
        {16 | 32 | U, D::Up},  // bits above the four arrows are no arrows
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WheelPointer::Held(row.arrows), row.held) << "arrows " << row.arrows;
    }
}

TEST(WheelPointer, SidesAreTheDiagonalsTwoNeighbours) {
    struct Row {
        std::optional<WheelDirection> side;
        std::optional<WheelDirection> diagonal;
        bool is;
    };
    // A diagonal is not its own side, a straight direction has no sides, and none on either hand
    // gives false.
    const Row rows[] = {
        {D::Up, D::UpRight, true},         {D::Right, D::UpRight, true}, {D::Down, D::DownLeft, true},
        {D::Left, D::DownLeft, true},      {D::Left, D::UpLeft, true},   {D::Down, D::DownRight, true},
        {D::Down, D::UpRight, false},      {D::Left, D::UpRight, false}, {D::UpRight, D::UpRight, false},
        {D::Up, D::Right, false},          {D::Up, D::Up, false},        {D::DownLeft, D::UpRight, false},
        {std::nullopt, D::UpRight, false}, {D::Up, std::nullopt, false}, {std::nullopt, std::nullopt, false},
    };
    for (const Row& row : rows) {
        // -9 stands for none in the failure message, as it is no direction's number.
        EXPECT_EQ(WheelPointer::IsSideOf(row.side, row.diagonal), row.is)
            << (row.side ? static_cast<int>(*row.side) : -9) << " of "
            << (row.diagonal ? static_cast<int>(*row.diagonal) : -9);
    }
}

TEST(WheelPointer, StepOfRefusesAValueThatIsNoDirection) {
    EXPECT_EQ(WheelPointer::StepOf(D::DownLeft), (WheelPointer::Step{-1, 1}));
    // 8 and -1 lie just outside the valid numbers 0 to 7.
    EXPECT_THROW(WheelPointer::StepOf(static_cast<WheelDirection>(8)), std::out_of_range);
    EXPECT_THROW(WheelPointer::StepOf(static_cast<WheelDirection>(-1)), std::out_of_range);
}

TEST(WheelPointer, ADiagonalOutlastsOneSideHeldAloneForSevenTicks) {
    WheelPointer pointer;
    EXPECT_EQ(pointer.Steady(U | R), D::UpRight);
    for (int tick = 1; tick <= 7; ++tick) {
        // The side held may change between the diagonal's two sides.
        EXPECT_EQ(pointer.Steady(tick == 4 ? U : R), D::UpRight) << "tick " << tick;
    }
    // The eighth tick with one side alone gives that side, and the ninth shows the diagonal does
    // not return.
    EXPECT_EQ(pointer.Steady(R), D::Right);
    EXPECT_EQ(pointer.Steady(R), D::Right);
}

TEST(WheelPointer, HoldingTheDiagonalAgainStartsTheGraceAfresh) {
    WheelPointer pointer;
    pointer.Steady(Dn | L);
    // Five of the seven ticks are used up here; without a fresh start only two would be left
    // below.
    for (int tick = 1; tick <= 5; ++tick) {
        pointer.Steady(L);
    }
    EXPECT_EQ(pointer.Steady(Dn | L), D::DownLeft);
    for (int tick = 1; tick <= 7; ++tick) {
        EXPECT_EQ(pointer.Steady(Dn), D::DownLeft) << "tick " << tick;
    }
    EXPECT_EQ(pointer.Steady(Dn), D::Down);
}

TEST(WheelPointer, ReleasingEveryArrowOrAnotherDirectionEndsTheDiagonalAtOnce) {
    WheelPointer pointer;
    pointer.Steady(U | R);
    EXPECT_EQ(pointer.Steady(WheelArrows::None), std::nullopt);
    // Up is a side of the earlier diagonal, so this answer shows that releasing all arrows also
    // forgot it.
    EXPECT_EQ(pointer.Steady(U), D::Up);

    pointer.Steady(U | L);
    EXPECT_EQ(pointer.Steady(Dn), D::Down);
}

TEST(WheelPointer, ResetForgetsTheDiagonal) {
    WheelPointer pointer;
    pointer.Steady(U | R);
    pointer.Reset();
    // Without the reset, right alone would still answer up-right here.
    EXPECT_EQ(pointer.Steady(R), D::Right);
}

}  // namespace
}  // namespace qw
