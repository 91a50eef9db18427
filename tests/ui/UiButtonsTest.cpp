/*
 * Builds button sets from raw 32-bit words and checks what each query reads back. One bit answers
 * one query for one button, so Confirm triggered through bit 0 is not repeated as well.
 */
#include "ui/UiButtons.h"

#include <gtest/gtest.h>

#include "ui/UiExtraButtons.h"

namespace qw {
namespace {

TEST(UiButtons, QueriesReadTheirBitRanges) {
    // Confirm went down, Cancel repeated, R held, and the sign bit set.
    UiButtons b{static_cast<int32_t>(0x80000000u | (1u << 0) | (1u << 9) | (1u << 23))};
    EXPECT_TRUE(b.Triggered(UiButton::Confirm));
    EXPECT_FALSE(b.Repeated(UiButton::Confirm));
    EXPECT_TRUE(b.Repeated(UiButton::Cancel));
    EXPECT_FALSE(b.Triggered(UiButton::Cancel));
    EXPECT_TRUE(b.Pressed(UiButton::R));
    EXPECT_FALSE(b.Pressed(UiButton::L));
    EXPECT_TRUE(b.Bit(31));
    EXPECT_FALSE(b.Bit(32));
    EXPECT_FALSE(b.Bit(-1));
    // The word is signed, so bit 31 makes it negative: -2147483648 + 8388608 + 512 + 1 =
    // -2139094527.
    EXPECT_EQ(b.ToString(), "-2139094527");
}

TEST(UiExtraButtons, QueriesReadTheirBitRanges) {
    UiExtraButtons e{(1 << 3) | (1 << 8) | (1 << 13)};
    EXPECT_TRUE(e.Triggered(UiExtraButton::Z));
    EXPECT_FALSE(e.Triggered(UiExtraButton::A));
    EXPECT_TRUE(e.Pressed(UiExtraButton::A));
    EXPECT_FALSE(e.Pressed(UiExtraButton::X));
    EXPECT_TRUE(e.Asked(UiExtraButton::X));
    EXPECT_FALSE(e.Asked(UiExtraButton::Z));
    EXPECT_EQ(e, UiExtraButtons{8456});
    EXPECT_EQ(e.ToString(), "8456");
}

}  // namespace
}  // namespace qw
