/*
 * Checks how KeyNames turns key codes into names, lists the codes that can be bound, and judges a
 * code against a ButtonAssignment or against a text field. The tests are tables of codes with
 * expected answers, looped over so that one wrong row does not hide the others. Judge depends on
 * the assignment passed in, so the tests build changed assignments from the default bytes.
 */
#include "options/KeyNames.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qw {
namespace {

using Verdict = KeyNames::Verdict;

// The rows sit on the edges of each named range: 112 and 135 are F1 and F24, while 136 already
// falls back to "Key 136". Zero and negative codes give "None". A large code such as 100000 still
// gets the fallback, so there is no upper limit at 255.
TEST(KeyNames, NamesEveryKindOfCode) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "None"},
        {-5, "None"},
        {8, "Backspace"},
        {16, "Key 16"},
        {17, "Ctrl"},
        {18, "Key 18"},
        {27, "Esc"},
        {48, "0"},
        {57, "9"},
        {65, "A"},
        {90, "Z"},
        {96, "Num 0"},
        {105, "Num 9"},
        {106, "Num *"},
        {108, "Num Separator"},
        {111, "Num /"},
        {112, "F1"},
        {135, "F24"},
        {136, "Key 136"},
        {160, "Left Shift"},
        {165, "Right Alt"},
        {186, "Key 186"},
        {226, "Key 226"},
        {255, "Key 255"},
        {256, "Key 256"},
        {100000, "Key 100000"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(KeyNames::Name(code), name) << code;
    }
}

// The order is part of the contract and is not numeric: 226 comes tenth, before 32 and 33, and the
// last code is 223. Code 17 has a name of its own, "Ctrl", yet is not bindable.
TEST(KeyNames, BindableKeysComeInTheirListedOrder) {
    const std::vector<int32_t>& codes = KeyNames::Bindable();
    // The sizes of the listed groups add up to 119. This is an ASSERT because the next check reads
    // the first twelve codes and would run past the end of a shorter list.
    ASSERT_EQ(codes.size(), 10u + 15 + 10 + 26 + 16 + 24 + 6 + 7 + 5);
    EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 12),
              (std::vector<int32_t>{8, 9, 13, 19, 20, 27, 93, 144, 145, 226, 32, 33}));
    EXPECT_EQ(codes.back(), 223);
    EXPECT_FALSE(KeyNames::IsBindable(17));
    EXPECT_FALSE(KeyNames::IsBindable(-1));
    EXPECT_FALSE(KeyNames::IsBindable(300));
}

// Gives the default assignment with one byte replaced. The index is not checked, so it must lie
// from 0 to Length - 1.
ButtonAssignment WithByte(int index, uint8_t value) {
    std::array<uint8_t, ButtonAssignment::Length> bytes = ButtonAssignment::DefaultBytes();
    bytes[static_cast<std::size_t>(index)] = value;
    return ButtonAssignment(bytes);
}

TEST(KeyNames, JudgesKeysAgainstTheAssignment) {
    const ButtonAssignment& standard = ButtonAssignment::Default();
    const ButtonAssignment shift_confirms = WithByte(14, 13);  // Shift gives C
    const ButtonAssignment x_gives_a = WithByte(16, 11);       // X gives A, and B keeps Esc, Numpad 0, Insert
    struct Case {
        // Points at the assignments above, which therefore have to outlive the table.
        const ButtonAssignment* assignment;
        int32_t code;
        Verdict verdict;
    };
    // The last rows show that a verdict follows the assignment: 88 is Keep by default but Game
    // once its byte gives A. With byte 14 changed, 161 becomes Framework, while the plain code 16
    // stays Ignored and 65 stays Game.
    const Case cases[] = {
        {&standard, 27, Verdict::Keep},          {&standard, 45, Verdict::Keep},
        {&standard, 96, Verdict::Keep},          {&standard, 88, Verdict::Keep},
        {&standard, 90, Verdict::Framework},     {&standard, 13, Verdict::Framework},
        {&standard, 81, Verdict::Framework},     {&standard, 36, Verdict::Framework},
        {&standard, 65, Verdict::Game},          {&standard, 160, Verdict::Game},
        {&standard, 116, Verdict::Game},         {&standard, 98, Verdict::Game},
        {&standard, 71, Verdict::Bind},          {&standard, 186, Verdict::Bind},
        {&standard, 17, Verdict::Ignored},       {&standard, 0, Verdict::Ignored},
        {&standard, 999, Verdict::Ignored},      {&shift_confirms, 161, Verdict::Framework},
        {&shift_confirms, 16, Verdict::Ignored}, {&x_gives_a, 88, Verdict::Game},
        {&shift_confirms, 65, Verdict::Game},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyNames::Judge(c.code, *c.assignment), c.verdict)
            << c.code << " with " << c.assignment->ToString();
    }
    EXPECT_EQ(KeyNames::VerdictName(Verdict::Framework), "framework");
    EXPECT_EQ(KeyNames::VerdictName(Verdict::Ignored), "ignored");
}

TEST(KeyNames, LeavesFieldByWhatTheFieldTakes) {
    // An empty optional stands for a field that takes anything, which differs from a field with a
    // list of characters.
    const std::optional<std::string_view> any;
    const std::optional<std::string_view> digits = "0123456789";
    const std::optional<std::string_view> word = "abc0";
    const std::optional<std::string_view> sums = "0123456789+-*/.";
    struct Case {
        std::optional<std::string_view> takes;
        int32_t code;
        bool leaves;
    };
    // Codes 13 and 16 stay in the digits field although neither is a digit, and 27 and 45 leave
    // even a field that takes anything. Code 96 stays among digits but leaves "abc0", though that
    // holds a 0. Letters are matched in lower case: 65 is found as "a" in "abc0", while 68 would
    // be "d" and leaves.
    const Case cases[] = {
        {digits, 13, false},
        {digits, 16, false},
        {any, 27, true},
        {any, 45, true},
        {digits, 96, false},
        {digits, 48, false},
        {digits, 65, true},
        {digits, 32, true},
        {any, 32, false},
        {any, 65, false},
        {any, 96, true},
        {word, 96, true},
        {word, 65, false},
        {word, 68, true},
        // The numpad's digits and operators are the characters on their keys.
        {digits, 97, false},
        {digits, 105, false},
        {sums, 106, false},
        {sums, 107, false},
        {sums, 109, false},
        {sums, 110, false},
        {sums, 111, false},
        {digits, 107, true},
        // Codes with no character: kept by a field that takes anything, leave any other.
        {any, 108, false},
        {digits, 108, true},
        {any, 0xD800, false},
        {digits, 0xDFFF, true},
        {any, 0x10000, false},
        {digits, -1, true},
        // Codes from 128 up are read as characters and lower-cased.
        {std::optional<std::string_view>("\xC3\xA9"), 0xC9, false},
        {std::optional<std::string_view>("\xC3\xA9"), 0xE9, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyNames::LeavesField(c.takes, c.code), c.leaves)
            << c.code << " in " << (c.takes ? std::string(*c.takes) : std::string("(any)"));
    }
}

}  // namespace
}  // namespace qw
