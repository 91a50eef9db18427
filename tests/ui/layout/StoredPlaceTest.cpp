/*
 * Checks the text form of a stored place and its arithmetic. Parse and ParseRect read the current
 * and the older text, Of turns a rectangle on one screen into a zone and an offset, and Resolve
 * turns that back into a rectangle on any screen. The tests pair these up, so that a place written
 * as text, read again and resolved on its own screen gives the rectangle it came from.
 */
#include "ui/layout/StoredPlace.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace qw {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(StoredPlace, ParsesTheFiveFieldText) {
    using P = std::optional<StoredPlace>;
    // Spaces, control characters and even a NUL around a field are trimmed; the s suffix keeps
    // that NUL from ending the string. Empty fields at the end are dropped, but one holding a
    // space counts as a sixth field. Numbers may have a minus and leading zeros, and must fit 32
    // bits.
    const std::vector<std::pair<std::string, P>> cases{
        {"center,0,0,300,200", StoredPlace{"center", 0, 0, 300, 200}},
        {"bottom_right,-10,-10,300,200", StoredPlace{"bottom_right", -10, -10, 300, 200}},
        {"top,1,2,3,4,,", StoredPlace{"top", 1, 2, 3, 4}},
        {" \ttop\r\n, 1 ,\v2\f,3\0,4 "s, StoredPlace{"top", 1, 2, 3, 4}},
        {"beside,-5,7,10,10", StoredPlace{"beside", -5, 7, 10, 10}},
        {"left,2147483647,-2147483648,0,-0", StoredPlace{"left", kMax, kMin, 0, 0}},
        {"left,007,0,0,0", StoredPlace{"left", 7, 0, 0, 0}},
        {"Top,1,2,3,4", std::nullopt},
        {"middle,1,2,3,4", std::nullopt},
        {"top,+1,2,3,4", std::nullopt},
        {"top,1.0,2,3,4", std::nullopt},
        {"top,--1,2,3,4", std::nullopt},
        {"top,-,2,3,4", std::nullopt},
        {"top,1 2,2,3,4", std::nullopt},
        {"top,2147483648,2,3,4", std::nullopt},
        {"top,-2147483649,2,3,4", std::nullopt},
        {"top,99999999999999999999,2,3,4", std::nullopt},
        {"top,1,,3,4", std::nullopt},
        {"top,1,2,3", std::nullopt},
        {"top,1,2,3,4,5", std::nullopt},
        {"top,1,2,3,4, ", std::nullopt},
        {"", std::nullopt},
        {",,,,", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(StoredPlace::Parse(text), want) << '"' << text << '"';
    }
}

TEST(StoredPlace, ParsesTheOlderFourNumberText) {
    using R = std::optional<LayoutRect>;
    // Exactly four numbers, with the same trimming and dropped trailing commas. The five-field
    // text is refused, so a text fits one form at most.
    const std::vector<std::pair<std::string, R>> cases{
        {"10,20,300,200", LayoutRect{10, 20, 300, 200}}, {"-1, -2 ,3,4,,,", LayoutRect{-1, -2, 3, 4}},
        {"10,20,300", std::nullopt},                     {"top,1,2,3,4", std::nullopt},
        {"1,2,3,4,5", std::nullopt},                     {"1,2,3,x", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(StoredPlace::ParseRect(text), want) << '"' << text << '"';
    }
}

TEST(StoredPlace, KeepsTheZoneOffsetAndResolvesOnAnotherScreen) {
    struct Case {
        LayoutRect rect;
        std::string text;
        LayoutRect on_800x600;
    };
    // For "bottom_right" the offset is 330 - (640 - 300) = -10, and on 800x600 x is 500 - 10 =
    // 490. The width 61 leaves a half pixel: offset 0 gives 320 - 30 = 290, not 289.
    const std::vector<Case> cases{
        {{170, 140, 300, 200}, "center,0,0,300,200", {250, 200, 300, 200}},
        {{330, 270, 300, 200}, "bottom_right,-10,-10,300,200", {490, 390, 300, 200}},
        {{10, 20, 300, 200}, "top_left,10,20,300,200", {10, 20, 300, 200}},
        {{-50, 400, 100, 60}, "bottom_left,-50,-20,100,60", {-50, 520, 100, 60}},
        {{290, 5, 61, 10}, "top,0,5,61,10", {370, 5, 61, 10}},
    };
    for (const Case& c : cases) {
        const StoredPlace place = StoredPlace::Of(c.rect, std::nullopt, 640, 480);
        EXPECT_EQ(place.ToString(), c.text);
        EXPECT_EQ(place.Resolve(std::nullopt, 640, 480), c.rect) << c.text;
        EXPECT_EQ(place.Resolve(std::nullopt, 800, 600), c.on_800x600) << c.text;
        EXPECT_EQ(StoredPlace::Parse(c.text), place);
    }
}

TEST(StoredPlace, BesidePlacesFollowTheirAnchor) {
    const LayoutRect anchor{100, 100, 50, 50};
    const StoredPlace place = StoredPlace::Of({160, 90, 40, 30}, anchor, 640, 480);
    EXPECT_EQ(place.ToString(), "beside,60,-10,40,30");
    // Only the anchor's corner counts, not its size, and nothing is clamped to the screen, so y
    // stays -10.
    EXPECT_EQ(place.Resolve(LayoutRect{0, 0, 10, 10}, 640, 480), (LayoutRect{60, -10, 40, 30}));
    EXPECT_EQ(place.Resolve(std::nullopt, 640, 480), std::nullopt);
}

TEST(StoredPlace, ExtremeFiguresStayWithinThirtyTwoBits) {
    const StoredPlace far = StoredPlace::Of({kMax, kMax, kMax, kMax}, std::nullopt, kMax, kMax);
    EXPECT_EQ(far.Zone, "bottom_right");
    EXPECT_EQ(far.Resolve(std::nullopt, kMax, kMax)->Width, kMax);
    const StoredPlace beside = StoredPlace::Of({kMin, kMax, 1, 1}, LayoutRect{kMax, kMin, 1, 1}, 640, 480);
    // Both differences overflow and stop at the limits: kMin - kMax at kMin, kMax - kMin at kMax.
    // Adding the anchor back gives kMin + kMax = -1 for x, while y stops at kMax.
    EXPECT_EQ(beside.ToString(), "beside,-2147483648,2147483647,1,1");
    EXPECT_EQ(beside.Resolve(LayoutRect{kMax, kMax, 0, 0}, 640, 480), (LayoutRect{-1, kMax, 1, 1}));
    const StoredPlace wide{"bottom_right", kMax, kMax, kMin, kMin};
    EXPECT_EQ(wide.Resolve(std::nullopt, kMax, kMax), (LayoutRect{kMax, kMax, kMin, kMin}));
}

}  // namespace
}  // namespace qw
