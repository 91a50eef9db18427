/*
 * Checks how text with escape codes becomes lines of positioned runs. A table row picks one of two
 * fonts, and the whole result is compared: line widths, run positions, colours and icons. A run's
 * x is the sum of the widths before it on its line, so one wrong glyph width shifts what follows.
 * Rows without a width break at line feeds alone, and rows with one also wrap. The tests after the
 * table use fonts of their own for missing widths and very large sums.
 */
#include "ui/text/Escapes.h"

#include <gtest/gtest.h>

#include <climits>

namespace qw {
namespace {

// A literal of its own, so that the hex escape ends here: inside one literal, the C of a colour
// code would be read as a further hex digit.
#define ESC "\x1b"
#define WIDE "\xE6\xBC\xA2"
#define SMILE "\xF0\x9F\x98\x80"
#define NBSP "\xC2\xA0"

using Lines = std::vector<TextLine>;

// No colour at all is different from colour 0, which Number(x, text, 0) carries as a set value.
TextRun Plain(int64_t x, std::string text) {
    return {x, std::move(text), std::nullopt, std::nullopt};
}
TextRun Number(int64_t x, std::string text, int32_t color) {
    return {x, std::move(text), TextColor{color, std::nullopt}, std::nullopt};
}
// The name is given as the result must hold it, in lower case: Gold in the text is gold here.
TextRun Named(int64_t x, std::string text, std::string color) {
    return {x, std::move(text), TextColor{std::nullopt, std::move(color)}, std::nullopt};
}
// An icon run has empty text and no colour, even where a colour is in force around it.
TextRun Icon(int64_t x, int32_t icon) {
    return {x, std::string(), std::nullopt, icon};
}

struct EscapeCase {
    const char* name;
    char font;  // 'c' cells, 'p' proportional (a-z 5, blank 3, U+6F22 12, size 10)
    std::string text;
    std::optional<int32_t> width;
    Lines lines;
};

class EscapeLines : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeLines, GiveTheRunsWorkedByHand) {
    // Both fonts are built anew for each row, so widths recorded as missing cannot pass from one
    // case to the next.
    FontGlyphs cells("cells", 1, false, true);
    FontGlyphs prop("Prop", 10, false, false);
    for (int32_t c = 'a'; c <= 'z'; ++c) {
        prop.Learn(c, 5);
    }
    prop.Learn(' ', 3);
    prop.Learn(0x6F22, 12);
    const EscapeCase& c = GetParam();
    EXPECT_EQ(Escapes::Lines(c.font == 'c' ? cells : prop, c.text, c.width), c.lines);
}

const std::optional<int32_t> kNone;

// A colour code whose parameter is malformed sets colour 0 and leaves the brackets as text, so
// C[3x]a gives "[3x]a", 5 wide. An icon takes 24: after "ab" it stands at 2 and "cd" at 26, 28 in
// all. When wrapping "a b" with an icon at 25, b and the icon are one word of 1 + 24 = 25, which
// fits a line only without "a ". In the proportional font "ab " is 5 + 5 + 3 = 13, which is where
// c starts.
INSTANTIATE_TEST_SUITE_P(
    Codes, EscapeLines,
    testing::Values(
        EscapeCase{"colours_change_runs",
                   'c',
                   ESC "C[2]Hi " ESC "C[0]you",
                   kNone,
                   {{6, {Number(0, "Hi ", 2), Number(3, "you", 0)}}}},
        EscapeCase{"icon", 'c', ESC "I[5]", kNone, {{24, {Icon(0, 5)}}}},
        EscapeCase{"icon_without_parameter", 'c', ESC "I", kNone, {{24, {Icon(0, 0)}}}},
        EscapeCase{"icon_with_a_name_is_icon_0", 'c', ESC "I[gold]", kNone, {{24, {Icon(0, 0)}}}},
        EscapeCase{"named_colour_lower_cased", 'c', ESC "c[Gold]a", kNone, {{1, {Named(0, "a", "gold")}}}},
        EscapeCase{
            "name_with_underscore_and_digits", 'c', ESC "C[_x1]a", kNone, {{1, {Named(0, "a", "_x1")}}}},
        EscapeCase{"malformed_parameter_is_text", 'c', ESC "C[3x]a", kNone, {{5, {Number(0, "[3x]a", 0)}}}},
        EscapeCase{"unclosed_parameter_is_text", 'c', ESC "C[abc", kNone, {{4, {Number(0, "[abc", 0)}}}},
        EscapeCase{"empty_brackets_are_text", 'c', ESC "C[]a", kNone, {{3, {Number(0, "[]a", 0)}}}},
        EscapeCase{"number_too_big_is_0", 'c', ESC "C[99999999999]a", kNone, {{1, {Number(0, "a", 0)}}}},
        EscapeCase{"largest_number", 'c', ESC "C[2147483647]a", kNone, {{1, {Number(0, "a", INT32_MAX)}}}},
        EscapeCase{"sign_code_dropped", 'c', ESC "{big", kNone, {{3, {Plain(0, "big")}}}},
        EscapeCase{"backslash_sign_code", 'c', ESC "\\" ESC "$a", kNone, {{1, {Plain(0, "a")}}}},
        EscapeCase{"unknown_code_dropped_with_parameter", 'c', ESC "N[1]x", kNone, {{1, {Plain(0, "x")}}}},
        EscapeCase{"longer_letter_run_is_its_own_code", 'c', ESC "CX[1]a", kNone, {{1, {Plain(0, "a")}}}},
        EscapeCase{"escape_without_letters_vanishes", 'c', ESC "5", kNone, {{1, {Plain(0, "5")}}}},
        EscapeCase{"escape_at_the_end", 'c', "a" ESC, kNone, {{1, {Plain(0, "a")}}}},
        EscapeCase{"controls_vanish",
                   'c',
                   "a\tb\x01"
                   "c\x7f"
                   "d\xC2\x85"
                   "e",
                   kNone,
                   {{5, {Plain(0, "abcde")}}}},
        EscapeCase{"colour_crosses_line_feeds",
                   'c',
                   ESC "C[1]a\nb",
                   kNone,
                   {{1, {Number(0, "a", 1)}}, {1, {Number(0, "b", 1)}}}},
        EscapeCase{
            "carriage_return_dropped", 'c', "a\r\nb", kNone, {{1, {Plain(0, "a")}}, {1, {Plain(0, "b")}}}},
        EscapeCase{
            "empty_paragraph", 'c', "a\n\nb", kNone, {{1, {Plain(0, "a")}}, {0, {}}, {1, {Plain(0, "b")}}}},
        EscapeCase{"empty_text", 'c', "", kNone, {{0, {}}}},
        EscapeCase{"equal_colours_merge",
                   'c',
                   ESC "C[1]a" ESC "C[1]b" ESC "c[Red]c" ESC "C[red]d",
                   kNone,
                   {{4, {Number(0, "ab", 1), Named(2, "cd", "red")}}}},
        EscapeCase{"icon_splits_a_coloured_run",
                   'c',
                   ESC "C[4]ab" ESC "I[3]cd",
                   kNone,
                   {{28, {Number(0, "ab", 4), Icon(2, 3), Number(26, "cd", 4)}}}},
        EscapeCase{"leading_blanks_stay", 'c', "  a", kNone, {{3, {Plain(0, "  a")}}}},
        EscapeCase{"outside_bmp", 'c', ESC "C[1]" SMILE "x", kNone, {{2, {Number(0, SMILE "x", 1)}}}},
        // Wrapping
        EscapeCase{"wrap_at_6", 'c', "aaa bbb", 6, {{3, {Plain(0, "aaa")}}, {3, {Plain(0, "bbb")}}}},
        EscapeCase{"wrap_at_7", 'c', "aaa bbb", 7, {{7, {Plain(0, "aaa bbb")}}}},
        EscapeCase{
            "leading_blanks_dropped_on_their_line", 'c', "   aaaaa", 5, {{0, {}}, {5, {Plain(0, "aaaaa")}}}},
        EscapeCase{"blanks_only", 'c', "    ", 2, {{0, {}}}},
        EscapeCase{"trailing_blanks_dropped", 'c', "ab   ", 10, {{2, {Plain(0, "ab")}}}},
        EscapeCase{
            "no_break_space_is_a_blank", 'c', "a" NBSP "b", 2, {{1, {Plain(0, "a")}}, {1, {Plain(0, "b")}}}},
        EscapeCase{"trailing_no_break_space_dropped", 'c', "ab" NBSP, kNone, {{2, {Plain(0, "ab")}}}},
        EscapeCase{"long_word_broken",
                   'c',
                   "abcdefghij",
                   4,
                   {{4, {Plain(0, "abcd")}}, {4, {Plain(0, "efgh")}}, {2, {Plain(0, "ij")}}}},
        EscapeCase{"colour_kept_across_a_wrap",
                   'c',
                   ESC "C[2]aaa bbb",
                   3,
                   {{3, {Number(0, "aaa", 2)}}, {3, {Number(0, "bbb", 2)}}}},
        EscapeCase{"icons_break_like_letters",
                   'c',
                   ESC "I[1]" ESC "I[2]",
                   30,
                   {{24, {Icon(0, 1)}}, {24, {Icon(0, 2)}}}},
        EscapeCase{"icon_joins_its_word",
                   'c',
                   "a b" ESC "I[7]",
                   25,
                   {{1, {Plain(0, "a")}}, {25, {Plain(0, "b"), Icon(1, 7)}}}},
        EscapeCase{"wide_glyphs",
                   'p',
                   WIDE WIDE " " WIDE,
                   30,
                   {{24, {Plain(0, WIDE WIDE)}}, {12, {Plain(0, WIDE)}}}},
        EscapeCase{"proportional_widths",
                   'p',
                   ESC "C[1]ab " ESC "C[2]c",
                   kNone,
                   {{18, {Number(0, "ab ", 1), Number(13, "c", 2)}}}}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(Escapes, UnknownWidthsAreRecordedAsMissing) {
    FontGlyphs font("Font", 9, false, false);
    font.Learn('a', 4);
    const Lines lines = Escapes::Lines(font, "a" ESC "I[1]" WIDE ESC "C[1]", std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    // 4 for the learned a, 24 for the icon and the size 9 for U+6F22, which has no width yet. The
    // closing colour code adds nothing.
    EXPECT_EQ(lines[0].Width, 4 + 24 + 9);
    // The icon is not looked up in the font, so the one unknown glyph is the whole set.
    EXPECT_EQ(font.Missing(), std::set<int32_t>{0x6F22});
}

TEST(Escapes, ExtremeWidthsNeverOverflow) {
    FontGlyphs font("Huge", INT32_MAX, false, false);
    // One glyph already fills the line, so each of the eight letters gets its own and the blank is
    // dropped at the break. A 32-bit sum of two glyphs would turn negative and seem to fit.
    const Lines lines = Escapes::Lines(font, "aaaa bbbb", INT32_MAX);
    ASSERT_EQ(lines.size(), 8u);
    for (const TextLine& line : lines) {
        EXPECT_EQ(line.Width, INT32_MAX);
    }
    const Lines one = Escapes::Lines(font, "aaaa", std::nullopt);
    // The LL makes the product 64-bit; an int product would overflow before the comparison.
    EXPECT_EQ(one[0].Width, 4LL * INT32_MAX);
    EXPECT_EQ(one[0].Runs, (std::vector<TextRun>{Plain(0, "aaaa")}));
}

}  // namespace
}  // namespace qw
