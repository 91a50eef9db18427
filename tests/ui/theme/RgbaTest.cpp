/*
 * Checks how Rgba reads a color from text or parts, measures contrast and mixes one color toward
 * another. The tests run tables of inputs and expected values and share no state, so a new case is
 * one more row. An empty optional stands for a refused input, which lets refusals and results
 * share a table. Ratios get a tolerance where the known figure is rounded, while channels are
 * compared exactly because the rounding itself is under test.
 */
#include "ui/theme/Rgba.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qw {
namespace {

TEST(RgbaTest, ReadsHashHexTextWithBlanksInsideTheSixCharacters) {
    struct Case {
        std::string text;
        std::optional<Rgba> expected;
    };
    // Six characters must follow the hash, blanks included: "# \v\f 1 " has four blanks, a digit
    // and a blank, and reads as the number 1, which lands in blue. The no-break space row also has
    // six bytes after the hash, so its length is not what refuses it. Its literal is split because
    // the \xA0 escape would otherwise swallow the hex digits after it.
    const std::vector<Case> cases = {
        {"#ff8000", Rgba{255, 128, 0, 255}},
        {"#FF8000", Rgba{255, 128, 0, 255}},
        {"#aBcDeF", Rgba{171, 205, 239, 255}},
        {"#000000", Rgba{0, 0, 0, 255}},
        {"#  ff00", Rgba{0, 255, 0, 255}},  // two blanks, then the number ff00
        {"#ff00  ", Rgba{0, 255, 0, 255}},
        {"#\tff\r\n ", Rgba{0, 0, 255, 255}},
        {"# \v\f 1 ", Rgba{0, 0, 1, 255}},
        {"#     f", Rgba{0, 0, 15, 255}},
        {"ff8000", std::nullopt},
        {"#ff800", std::nullopt},
        {"#ff80000", std::nullopt},
        {"#ff 800", std::nullopt},  // a blank between the digits
        {"#      ", std::nullopt},  // no digit at all
        {"#ff800g", std::nullopt},
        {"#+ff800", std::nullopt},
        {"#0xff80", std::nullopt},
        {"#-ff800", std::nullopt},
        {"#\xC2\xA0"
         "ff80",
         std::nullopt},  // a no-break space is not one of the blanks
        {"ff8000#", std::nullopt},
        {"", std::nullopt},
    };
    // Read alone, these parts would give 1, 2, 3 with alpha 255, so a refused text that fell back
    // on them would show up as a color.
    const std::vector<std::int32_t> ignored = {1, 2, 3};
    for (const auto& c : cases) {
        EXPECT_EQ(Rgba::Read(c.text), c.expected) << c.text;
        // Once text is given the parts are not looked at.
        EXPECT_EQ(Rgba::Read(c.text, ignored), c.expected) << c.text;
    }
}

TEST(RgbaTest, ReadsThreeOrFourPartsInRange) {
    struct Case {
        std::vector<std::int32_t> parts;
        std::optional<Rgba> expected;
    };
    // Three parts get alpha 255. The values -1 and 256 lie one step outside the range, and 256 is
    // tried as alpha too.
    const std::vector<Case> cases = {
        {{255, 0, 0}, Rgba{255, 0, 0, 255}},
        {{255, 0, 0, 128}, Rgba{255, 0, 0, 128}},
        {{0, 0, 0, 0}, Rgba{0, 0, 0, 0}},
        {{256, 0, 0}, std::nullopt},
        {{-1, 0, 0}, std::nullopt},
        {{0, 0, 0, 256}, std::nullopt},
        {{1, 2}, std::nullopt},
        {{1, 2, 3, 4, 5}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rgba::Read(std::nullopt, c.parts), c.expected) << c.parts.size();
    }
}

TEST(RgbaTest, ContrastMatchesPublishedWcagRatios) {
    struct Case {
        Rgba a;
        Rgba b;
        double ratio;
        double tolerance;
    };
    const Rgba white{255, 255, 255, 255};
    const Rgba black{0, 0, 0, 255};
    const std::vector<Case> cases = {
        {white, black, 21.0, 0.0},  // exactly 21
        {white, white, 1.0, 0.0},
        {Rgba{118, 118, 118, 255}, white, 4.54, 0.005},  // #767676, the lightest grey passing AA on white
        {Rgba{119, 119, 119, 255}, white, 4.48, 0.005},  // #777777 just fails it
        {Rgba{0, 0, 255, 255}, white, 8.59, 0.005},
        {Rgba{255, 0, 0, 255}, white, 4.00, 0.005},
        {Rgba{0, 128, 0, 255}, white, 5.14, 0.005},
        {Rgba{255, 255, 0, 255}, black, 19.56, 0.005},
        {Rgba{200, 30, 30, 255}, white, 5.74, 0.005},
        {Rgba{200, 30, 30, 255}, black, 3.66, 0.005},
    };
    for (const auto& c : cases) {
        // A tolerance of zero marks a ratio that must come out exact, as (1 + 0.05) / (0 + 0.05) =
        // 21 does for white and black.
        if (c.tolerance == 0.0) {
            EXPECT_EQ(c.a.ContrastWith(c.b), c.ratio);
        } else {
            EXPECT_NEAR(c.a.ContrastWith(c.b), c.ratio, c.tolerance) << c.a.ToString();
        }
        EXPECT_EQ(c.a.ContrastWith(c.b), c.b.ContrastWith(c.a));  // symmetric
    }
    EXPECT_EQ(black.Luminance(), 0.0);
    EXPECT_EQ(white.Luminance(), 1.0);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Rgba{10, 20, 30, 0}).Luminance(), (Rgba{10, 20, 30, 255}).Luminance());  // alpha plays no part
    // 10 / 255 is about 0.0392 and still on the straight part of the curve; 11 / 255, about
    // 0.0431, would be past the knee.
    EXPECT_DOUBLE_EQ(Rgba::Linear(10), 10 / 255.0 / 12.92);  // below the knee at 0.04045
}

TEST(RgbaTest, MixingRoundsHalvesToEven) {
    struct Case {
        std::int32_t from;
        std::int32_t to;
        double share;
        std::int32_t expected;
    };
    // Rows that end in a half tell this rounding from the usual one: 36.5 gives 36 where rounding
    // up would give 37, while 7.5 gives 8 either way.
    const std::vector<Case> cases = {
        {25, 255, 0.05, 36},    // 36.5
        {0, 255, 0.05, 13},     // 12.75
        {100, 255, 0.05, 108},  // 107.75
        {200, 255, 0.05, 203},  // 202.75
        {30, 255, 0.05, 41},    // 41.25
        {0, 1, 0.5, 0},         // 0.5
        {1, 2, 0.5, 2},         // 1.5
        {2, 3, 0.5, 2},         // 2.5
        {3, 4, 0.5, 4},         // 3.5
        {10, 0, 0.25, 8},       // 7.5
        {9, 0, 0.5, 4},         // 4.5
        {255, 255, 0.05, 255}, {7, 200, 0.0, 7}, {7, 200, 1.0, 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rgba::Mix(c.from, c.to, c.share), c.expected)
            << c.from << " to " << c.to << " by " << c.share;
    }
    const Rgba white{255, 255, 255, 255};
    EXPECT_EQ((Rgba{25, 25, 25, 255}).Toward(white, 0.05), (Rgba{36, 36, 36, 255}));
    EXPECT_EQ((Rgba{0, 100, 25, 40}).Toward(white, 0.05), (Rgba{13, 108, 36, 40}));  // alpha stays
}

}  // namespace
}  // namespace qw
