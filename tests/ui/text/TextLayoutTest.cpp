/*
 * Checks line breaking, cutting with dots, position spans and the placing of row parts against
 * results worked out by hand. The tables run on a pair of fonts made anew for each case, so the
 * same rules are seen with equal and unequal glyph widths. Wrapping returns text and drops blanks
 * at breaks, while spans return positions and keep them, so that a place in the text can be traced
 * to its line. The last tests use separate fonts for missing points and extreme sums.
 */
#include "ui/text/TextLayout.h"

#include <gtest/gtest.h>

#include <climits>

#include "ui/text/CodePoints.h"

namespace qw {
namespace {

using Lines = std::vector<std::string>;
using Spans = std::vector<TextSpan>;

// Two fonts: the cells font (every code point 1 wide) and a proportional
// one taught the widths below, with size 10 for anything else.
//   a-z 5, blank 3, '.' 2, wide U+6F22 12, combining U+0301 0, U+1F600 16.
class Fonts {
public:
    // Each point that the proportional table rows measure is taught here, which lets the wrap test
    // demand that nothing is missing.
    Fonts() {
        for (int32_t c = 'a'; c <= 'z'; ++c) {
            prop.Learn(c, 5);
        }
        prop.Learn(' ', 3);
        prop.Learn('.', 2);
        prop.Learn(kWide, 12);
        prop.Learn(kAcute, 0);
        prop.Learn(kSmile, 16);
    }

    // Returns a reference, so that points measured through it are recorded in the fixture's own
    // font.
    FontGlyphs& Of(char font) { return font == 'c' ? cells : prop; }

    static constexpr int32_t kWide = 0x6F22;
    static constexpr int32_t kAcute = 0x301;
    static constexpr int32_t kSmile = 0x1F600;

    FontGlyphs cells{"cells", 1, false, true};
    FontGlyphs prop{"Prop", 10, false, false};
};

#define WIDE "\xE6\xBC\xA2"
#define ACUTE "\xCC\x81"
#define SMILE "\xF0\x9F\x98\x80"

struct WrapCase {
    const char* name;
    char font;
    std::string text;
    int32_t width;
    Lines lines;
};

class Wrap : public testing::TestWithParam<WrapCase> {};

TEST_P(Wrap, BreaksAsWorkedByHand) {
    Fonts fonts;
    const WrapCase& c = GetParam();
    EXPECT_EQ(TextLayout::Wrap(fonts.Of(c.font), c.text, c.width), c.lines);
    // A buffer kept from a longer wrap gives the same lines, and only them.
    TextLayout::WrapBuffer buffer;
    // With the cells font this leaves ten lines in the buffer, more than any row of the table
    // needs, so a leftover line would show in the comparison.
    TextLayout::Wrap(fonts.Of(c.font), "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj", 4, buffer);
    TextLayout::Wrap(fonts.Of(c.font), c.text, c.width, buffer);
    EXPECT_EQ(Lines(buffer.Lines().begin(), buffer.Lines().end()), c.lines);
    EXPECT_TRUE(fonts.prop.Missing().empty());
}

// The rest of a broken word takes in what follows: "abcdef g" at 4 leaves "ef", and 2 + 1 + 1 = 4
// lets g join. A width of 0 or less still puts one point on each line. Combining marks follow
// their font's width: in cells they count 1, so at width 3 the second mark starts a line, while in
// the proportional font they count 0, and two marked letters make 10 and fit.
INSTANTIATE_TEST_SUITE_P(
    Texts, Wrap,
    testing::Values(
        WrapCase{"words_at_5", 'c', "aaa bbb cc", 5, {"aaa", "bbb", "cc"}},
        WrapCase{"words_at_7", 'c', "aaa bbb cc", 7, {"aaa bbb", "cc"}},
        WrapCase{"empty_line_between_feeds", 'c', "a\n\nb", 10, {"a", "", "b"}},
        WrapCase{"empty_text", 'c', "", 10, {""}}, WrapCase{"blanks_only", 'c', " \t \r ", 10, {""}},
        WrapCase{"trailing_feed", 'c', "a\n", 10, {"a", ""}},
        WrapCase{"long_word_broken", 'c', "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        WrapCase{"long_word_after_short", 'c', "ab cdefgh", 4, {"ab", "cdef", "gh"}},
        WrapCase{"word_after_broken_word_joins_its_tail", 'c', "abcdef g", 4, {"abcd", "ef g"}},
        WrapCase{"white_space_collapses", 'c', "  a \t\t b  ", 10, {"a b"}},
        WrapCase{"zero_width_gives_a_point_a_line", 'c', "ab c", 0, {"a", "b", "c"}},
        WrapCase{"negative_width", 'c', "ab", -5, {"a", "b"}},
        WrapCase{"pairs_count_as_one_cell", 'c', SMILE SMILE SMILE, 2, {SMILE SMILE, SMILE}},
        WrapCase{"combining_counts_as_a_cell", 'c', "e" ACUTE "e" ACUTE, 3, {"e" ACUTE "e", ACUTE}},
        // proportional: "ab ab" is 5+5+3+5+5 = 23
        WrapCase{"proportional_fits", 'p', "ab ab", 23, {"ab ab"}},
        WrapCase{"proportional_one_short", 'p', "ab ab", 22, {"ab", "ab"}},
        WrapCase{"wide_glyphs_broken", 'p', WIDE WIDE WIDE, 30, {WIDE WIDE, WIDE}},
        WrapCase{"wide_glyph_wider_than_line_stands_alone", 'p', "a" WIDE "a", 8, {"a", WIDE, "a"}},
        WrapCase{"combining_mark_stays_with_its_base",
                 'p',
                 "a" ACUTE "a" ACUTE "a" ACUTE,
                 10,
                 {"a" ACUTE "a" ACUTE, "a" ACUTE}},
        WrapCase{"outside_bmp_proportional", 'p', SMILE " " SMILE, 20, {SMILE, SMILE}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// The width covers the text, the dots and the tail together, and the tail must survive a cut.
struct CutCase {
    const char* name;
    char font;
    std::string text;
    int32_t width;
    std::string tail;
    std::string cut;
};

class Cut : public testing::TestWithParam<CutCase> {};

TEST_P(Cut, KeepsTheLongestPrefixThatFits) {
    Fonts fonts;
    const CutCase& c = GetParam();
    EXPECT_EQ(TextLayout::Cut(fonts.Of(c.font), c.text, c.width, c.tail), c.cut);
}

// Once the text must be cut, dots and tail come off the width first: "hello world" at 10 with "!"
// leaves 10 - 3 - 1 = 6, which is "hello ", and its last blank goes too. When nothing is left,
// dots and tail are returned all the same, so the result can be too wide: "...!" is 4 at width 2.
// In the proportional font 16 - 6 = 10 holds a, its mark of width 0 and b.
INSTANTIATE_TEST_SUITE_P(
    Texts, Cut,
    testing::Values(CutCase{"fits_with_tail", 'c', "hello", 10, " (2)", "hello (2)"},
                    CutCase{"fits_exactly", 'c', "hello", 9, " (2)", "hello (2)"},
                    CutCase{"cut_with_dots", 'c', "hello world", 8, "", "hello..."},
                    CutCase{"blank_before_cut_removed", 'c', "ab cdef", 6, "", "ab..."},
                    CutCase{"cut_keeps_tail", 'c', "hello world", 10, "!", "hello...!"},
                    CutCase{"one_point_that_does_not_fit", 'c', "x", 0, "", "..."},
                    CutCase{"nothing_fits_is_wider_than_width", 'c', "hello", 2, "!", "...!"},
                    CutCase{"empty_text_with_too_wide_tail", 'c', "", 2, "abc", "...abc"},
                    CutCase{"pair_never_split", 'c', SMILE SMILE SMILE SMILE SMILE, 4, "", SMILE "..."},
                    // dots are 6 wide in the proportional font: 12 + 12 + 6 = 30
                    CutCase{"wide_glyphs", 'p', WIDE WIDE WIDE, 30, "", WIDE WIDE "..."},
                    CutCase{"combining_mark_kept_when_free", 'p', "a" ACUTE "bbbb", 16, "", "a" ACUTE "b..."},
                    CutCase{"ill_formed_text_unchanged_when_it_fits", 'c', "a\x80", 5, "", "a\x80"}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

struct SpansCase {
    const char* name;
    char font;
    std::string text;
    int32_t width;
    Spans spans;
};

class SpansOf : public testing::TestWithParam<SpansCase> {};

TEST_P(SpansOf, CoverEveryPositionOnce) {
    Fonts fonts;
    const SpansCase& c = GetParam();
    const Spans spans = TextLayout::Spans(fonts.Of(c.font), c.text, c.width);
    EXPECT_EQ(spans, c.spans);
    // The spans must join without gap or overlap and add up to the number of points, blanks and
    // line feeds included, so that a position belongs to one line.
    int32_t next = 0;
    for (const TextSpan& span : spans) {
        EXPECT_EQ(span.Start, next);
        next += span.Length;
    }
    EXPECT_EQ(next, static_cast<int32_t>(CodePoints::Of(c.text).size()));
}

// Blanks after a word do not count against the width: "ab    cd" at 4 keeps its first six
// positions together. A line feed does not break here, unlike in wrapping, so "a\nb" is one span
// of 3. Empty text still has the span {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpansOf,
    testing::Values(SpansCase{"blank_stays_with_its_line", 'c', "ab cd", 4, {{0, 3}, {3, 2}}},
                    SpansCase{"empty_text", 'c', "", 4, {{0, 0}}},
                    SpansCase{"line_feed_is_white_space", 'c', "a\nb", 100, {{0, 3}}},
                    SpansCase{"blanks_may_pass_the_width", 'c', "ab    cd", 4, {{0, 6}, {6, 2}}},
                    SpansCase{"leading_blanks_get_their_own_line", 'c', "  ab", 2, {{0, 2}, {2, 2}}},
                    SpansCase{"long_word", 'c', "abcdefghij", 4, {{0, 4}, {4, 4}, {8, 2}}},
                    SpansCase{"pairs_are_one_position", 'c', SMILE SMILE " " SMILE, 2, {{0, 3}, {3, 1}}},
                    SpansCase{"wide_after_narrow", 'p', "a" WIDE, 10, {{0, 1}, {1, 1}}},
                    SpansCase{"single_point_wider_than_width", 'p', WIDE, 5, {{0, 1}}},
                    SpansCase{
                        "combining_marks_ride_free", 'p', "a" ACUTE "a" ACUTE "a", 10, {{0, 4}, {4, 1}}}),
    [](const testing::TestParamInfo<SpansCase>& info) { return std::string(info.param.name); });

TEST(TextLayout, SpanOfFindsTheLineOfAPosition) {
    // The empty span at the end can be reached: 5 lies past {3, 2} and lands on it. Places outside
    // the text go to the first or last line.
    const Spans spans{{0, 3}, {3, 2}, {5, 0}};
    const std::pair<int32_t, int32_t> cases[] = {{-1, 0}, {0, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {99, 2}};
    for (auto [place, index] : cases) {
        EXPECT_EQ(TextLayout::SpanOf(spans, place), index) << place;
    }
    EXPECT_EQ(TextLayout::SpanOf({}, 3), 0);
}

TEST(TextLayout, RowsPlaceThePartsOfEachLine) {
    Fonts fonts;
    const std::vector<std::vector<std::string>> rows{
        {"Name: ", "hello there"}, {}, {"ab", "", "cd"}, {SMILE "x", WIDE}};
    const auto lines = TextLayout::Rows(fonts.cells, rows, 12);
    // A piece holds its x, the index of its part, its text and its width. "Name: " and "hello "
    // fill 6 + 6 = 12, so "there" starts the next line at 0 but still belongs to part 1. An empty
    // row keeps one empty line. An empty part yields no piece yet is counted, so cd has index 2.
    const std::vector<TextLayout::RowLines> expected{
        {{{0, 0, "Name: ", 6}, {6, 1, "hello ", 6}}, {{0, 1, "there", 5}}},
        {{}},
        {{{0, 0, "ab", 2}, {2, 2, "cd", 2}}},
        {{{0, 0, SMILE "x", 2}, {2, 1, WIDE, 1}}},
    };
    EXPECT_EQ(lines, expected);

    // Proportional: "ab" 10 then the wide glyph 12 does not fit 15.
    const auto prop = TextLayout::Rows(fonts.prop, {{"ab", WIDE "a"}}, 15);
    const std::vector<TextLayout::RowLines> prop_expected{
        {{{0, 0, "ab", 10}}, {{0, 1, WIDE, 12}}, {{0, 1, "a", 5}}},
    };
    EXPECT_EQ(prop, prop_expected);
}

TEST(TextLayout, MeasuringRecordsUnknownPointsAsMissing) {
    FontGlyphs font("Font", 12, false, false);
    font.Learn('a', 7);
    EXPECT_EQ(TextLayout::Width(font, "a" SMILE), 19);
    EXPECT_EQ(font.Missing(), (std::set<int32_t>{Fonts::kSmile}));

    // Wrap measures the blank even when no two words are joined, and Cut
    // measures its dots even when the text fits.
    TextLayout::Wrap(font, "a", 100);
    TextLayout::Cut(font, "a", 100, "");
    // Nothing clears the set during the test, so the emoji measured first is still in it.
    EXPECT_EQ(font.Missing(), (std::set<int32_t>{' ', '.', Fonts::kSmile}));
}

// Widths are whatever 32-bit numbers the scripts send: the sums must not
// wrap around.
TEST(TextLayout, ExtremeWidthsNeverOverflow) {
    FontGlyphs font("Huge", INT32_MAX, false, false);
    font.Learn('a', INT32_MAX);
    font.Learn('b', INT32_MIN);
    font.Learn(' ', INT32_MAX);
    font.Learn('.', INT32_MAX);

    EXPECT_EQ(TextLayout::Width(font, "aaaa"), 4LL * INT32_MAX);
    EXPECT_EQ(TextLayout::Width(font, "bbbb"), 4LL * INT32_MIN);
    // One a fills the width exactly. In 32 bits the sum of a, blank and a would wrap round to
    // INT32_MAX - 2 and seem to fit.
    EXPECT_EQ(TextLayout::Wrap(font, "a a", INT32_MAX), (Lines{"a", "a"}));
    EXPECT_EQ(TextLayout::Spans(font, "a a", INT32_MAX), (Spans{{0, 2}, {2, 1}}));
    // Dots and tail alone pass the width, so no letter of the text is kept.
    EXPECT_EQ(TextLayout::Cut(font, "aaa", INT32_MAX, "a"), "...a");
    EXPECT_EQ(TextLayout::Cut(font, "aaa", INT32_MIN, ""), "...");
    // Negative widths make everything fit.
    EXPECT_EQ(TextLayout::Wrap(font, "bbb bbb", 0), (Lines{"bbb bbb"}));
    // Each letter fills a line, so the two parts of this one row give three lines.
    const auto rows = TextLayout::Rows(font, {{"aa", "a"}}, INT32_MAX);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][0][0].Width, INT32_MAX);
}

}  // namespace
}  // namespace qw
