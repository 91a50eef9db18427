#include "input/ButtonAssignment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qw {
namespace {

using Codes = std::vector<int32_t>;

std::vector<uint8_t> DefaultWith(std::size_t place, uint8_t value) {
    std::vector<uint8_t> bytes(ButtonAssignment::DefaultBytes().begin(),
                               ButtonAssignment::DefaultBytes().end());
    bytes[place] = value;
    return bytes;
}

TEST(ButtonAssignment, DefaultKeysAndTextForm) {
    const ButtonAssignment& d = ButtonAssignment::Default();
    EXPECT_EQ(d.ToString(), "A: 16, B: 27 96 45 88, C: 32 13 90, X: 65, Y: 83, Z: 68, L: 81 33, R: 87 34");
    EXPECT_EQ(d.KeysOf("B"), (Codes{27, 96, 45, 88}));
}

struct Changed {
    const char* name;
    std::size_t place;
    uint8_t value;
    std::vector<std::pair<std::string, Codes>> expect;
};

class ButtonAssignmentChanged : public testing::TestWithParam<Changed> {};

TEST_P(ButtonAssignmentChanged, LettersTakeTheKeysInTableOrderThenFixedKeys) {
    const Changed& c = GetParam();
    ButtonAssignment a(DefaultWith(c.place, c.value));
    for (const auto& [letter, codes] : c.expect) {
        EXPECT_EQ(a.KeysOf(letter), codes) << letter;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ButtonAssignmentChanged,
    testing::Values(
        // Key A (byte 20) moved to C: it follows Space, Enter and Z; X is left with nothing.
        Changed{"KeyAToC", 20, 13, {{"C", {32, 13, 90, 65}}, {"X", {}}}},
        // Numpad 0 / Insert (byte 13) moved to A: both codes, before Shift.
        Changed{"NumpadZeroToA", 13, 11, {{"A", {96, 45, 16}}, {"B", {27, 88}}}},
        // Q (byte 23) set to no button: L keeps only Page Up.
        Changed{"QToNothing", 23, 0, {{"L", {33}}, {"R", {87, 34}}}},
        // W (byte 24) set to L: L gets Q, W, then Page Up; R only Page Down.
        Changed{"WToL", 24, 17, {{"L", {81, 87, 33}}, {"R", {34}}}},
        // A byte value outside 11..18 is no button.
        Changed{"ShiftToNineteen", 14, 19, {{"A", {}}}},
        // Pad bytes do not give keyboard keys.
        Changed{"PadByteIgnored", 0, 13, {{"C", {32, 13, 90}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ButtonAssignment, NoKeysPrintsNoneAndFixedKeysStay) {
    ButtonAssignment a(std::vector<uint8_t>(25, 0));
    EXPECT_EQ(a.ToString(), "A: none, B: none, C: none, X: none, Y: none, Z: none, L: 33, R: 34");
}

TEST(ButtonAssignment, KeysOfAnyOtherTextIsEmpty) {
    for (const char* text : {"", "a", "b", "AB", "Q", " A", "A "}) {
        EXPECT_TRUE(ButtonAssignment::Default().KeysOf(text).empty()) << '"' << text << '"';
    }
}

TEST(ButtonAssignment, ReadGivesDefaultWithTheReason) {
    struct Case {
        std::optional<std::vector<uint8_t>> bytes;
        std::string why;
    };
    const Case cases[] = {
        {std::nullopt, "the game keeps no key settings of F1 on this PC"},
        {std::vector<uint8_t>{}, "its key settings of F1 hold 0 bytes, not 25"},
        {std::vector<uint8_t>(24, 13), "its key settings of F1 hold 24 bytes, not 25"},
        {std::vector<uint8_t>(26, 13), "its key settings of F1 hold 26 bytes, not 25"},
        {std::vector<uint8_t>(60, 13), "its key settings of F1 hold 60 bytes, not 25"},
    };
    for (const Case& c : cases) {
        std::string why = "stale";
        ButtonAssignment a = ButtonAssignment::Read(c.bytes, why);
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(a.SameAs(ButtonAssignment::Default()));
    }
}

TEST(ButtonAssignment, ReadOfTwentyFiveBytesUsesThemWithoutReason) {
    std::string why = "stale";
    ButtonAssignment a = ButtonAssignment::Read(DefaultWith(20, 13), why);
    EXPECT_EQ(why, "");
    EXPECT_FALSE(a.SameAs(ButtonAssignment::Default()));
    EXPECT_TRUE(a.SameAs(ButtonAssignment(DefaultWith(20, 13))));
}

TEST(ButtonAssignment, SameAsSeesOneKeyMoved) {
    // Enter moved from C to B: the key sets differ for two letters.
    ButtonAssignment a(DefaultWith(11, 12));
    EXPECT_FALSE(a.SameAs(ButtonAssignment::Default()));
    EXPECT_TRUE(ButtonAssignment::Default().SameAs(ButtonAssignment(ButtonAssignment::DefaultBytes())));
}

}  // namespace
}  // namespace qw
