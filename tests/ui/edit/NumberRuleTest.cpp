/*
 * Checks NumberRule at its different uses: Fits judges text while it is being typed, Parse reads a
 * finished number, and Settle, Clamp and Step bring values into the range. Typing is judged more
 * loosely than the range, which is applied afterwards.
 */
#include "ui/edit/NumberRule.h"

#include <gtest/gtest.h>

#include <optional>

namespace qw {
namespace {

constexpr std::optional<int32_t> none = std::nullopt;

TEST(NumberRule, FitsWhatCanStillBecomeANumber) {
    struct Case {
        NumberRule rule;
        const char* text;
        bool fits;
    };
    // With {10, 20} both 1 and 99 fit, since 1 may still grow to 15 and Settle clamps 99 later. A
    // Min of 0 refuses the minus that a Min of -5 allows.
    const Case cases[] = {
        {{}, "", true},
        {{}, "-", true},
        {{}, "-12", true},
        {{0, none}, "-", false},
        {{0, none}, "-1", false},
        {{-5, none}, "-", true},
        {{10, 20}, "1", true},
        {{10, 20}, "99", true},
        {{}, "2147483647", true},
        {{}, "2147483648", false},
        {{}, "-2147483648", true},
        {{}, "-2147483649", false},
        {{}, "99999999999", false},
        {{}, "+1", false},
        {{}, "1-", false},
        {{}, " 1", false},
        {{}, "\xD9\xA1", false},
        {{}, "--1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rule.Fits(c.text), c.fits) << "'" << c.text << "'";
    }
}

TEST(NumberRule, ParsesAnOptionalSignAndAsciiDigits) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberRule::Parse(c.text), c.value) << "'" << c.text << "'";
    }
}

TEST(NumberRule, SettlesClampsAndSteps) {
    const NumberRule teens{10, 20};
    EXPECT_EQ(teens.Settle("1"), 10);
    EXPECT_EQ(teens.Settle("99"), 20);
    EXPECT_EQ(teens.Settle(""), none);
    // Twenty digits pass even 64 bits, so there is no number to clamp; the eleven digits below do
    // parse and are then clamped.
    EXPECT_EQ(teens.Settle("99999999999999999999"), none);
    EXPECT_EQ(NumberRule{}.Settle("-99999999999"), INT32_MIN);
    // With Min above Max, Min wins for 0, 7 and 100 alike.
    const NumberRule upside_down{10, 5};
    EXPECT_EQ(upside_down.Clamp(int64_t{0}), 10);
    EXPECT_EQ(upside_down.Clamp(int64_t{7}), 10);
    EXPECT_EQ(upside_down.Clamp(int64_t{100}), 10);
    // abc is no number, so the step starts from 5: 5 + 2 * 10 = 25, clamped to 20.
    EXPECT_EQ((NumberRule{none, 20}).Step("abc", 5, 2, 10), 20);
    EXPECT_EQ(NumberRule{}.Step("7", 0, -1, 1), 6);
    EXPECT_EQ(NumberRule{}.Step("", 3, 2, 5), 13);
    // The product is about 4.6e18, too large for 32 bits but not for 64, so the sum must be made
    // wide before the clamp.
    EXPECT_EQ(NumberRule{}.Step("2147483647", 0, INT32_MAX, INT32_MAX), INT32_MAX);
    EXPECT_EQ(NumberRule{}.Step("", INT32_MIN, INT32_MIN, INT32_MAX), INT32_MIN);
}

}  // namespace
}  // namespace qw
