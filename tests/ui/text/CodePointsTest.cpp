/*
 * Pins down how UTF-8 text turns into code points and back, and which points count as blanks or
 * controls. Decoding is checked against points written out as numbers, while encoding is checked
 * by going out and back through both directions. The splitting test works on decoded text, so its
 * positions count points and not bytes.
 */
#include "ui/text/CodePoints.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qw {
namespace {

using Points = std::vector<int32_t>;

struct OfCase {
    const char* name;
    std::string text;
    Points points;
};

class CodePointsOf : public testing::TestWithParam<OfCase> {};

TEST_P(CodePointsOf, DecodesEachScalarValueOnce) {
    EXPECT_EQ(CodePoints::Of(GetParam().text), GetParam().points);
}

// Ill-formed bytes become U+FFFD, but not always one for one: the surrogate bytes ED A0 80 give
// three, since A0 may not follow ED, while F0 9F 98 cut off at the end gives a single one.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodePointsOf,
    testing::Values(OfCase{"empty", "", {}}, OfCase{"ascii", "ab c", {'a', 'b', ' ', 'c'}},
                    OfCase{"two_and_three_bytes", "\xC3\xA9\xE6\xBC\xA2", {0xE9, 0x6F22}},
                    OfCase{"outside_the_bmp_is_one_point", "a\xF0\x9F\x98\x80z", {'a', 0x1F600, 'z'}},
                    OfCase{"combining_mark_is_its_own_point", "e\xCC\x81", {'e', 0x301}},
                    OfCase{"lone_continuation_byte", "a\x80z", {'a', 0xFFFD, 'z'}},
                    OfCase{"encoded_surrogate", "\xED\xA0\x80!", {0xFFFD, 0xFFFD, 0xFFFD, '!'}},
                    OfCase{"truncated_pair_at_end", "a\xF0\x9F\x98", {'a', 0xFFFD}}),
    [](const testing::TestParamInfo<OfCase>& info) { return std::string(info.param.name); });

TEST(CodePoints, TextRoundTripsWellFormedText) {
    for (const std::string text : {"", "plain", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80\xE6\xBC\xA2"}) {
        EXPECT_EQ(CodePoints::Text(CodePoints::Of(text)), text);
    }
}

TEST(CodePoints, TextRefusesValuesThatAreNoScalarValues) {
    // Both ends of the surrogate range and the first value past 0x10FFFF must throw. The edges
    // below are their valid neighbours, and 0 must survive as a point instead of ending the text.
    for (int32_t bad : {-1, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, INT32_MAX, INT32_MIN}) {
        Points points{'a', bad};
        EXPECT_THROW(CodePoints::Text(points), std::invalid_argument) << bad;
    }
    Points edges{0, 0xD7FF, 0xE000, 0x10FFFF};
    EXPECT_EQ(CodePoints::Of(CodePoints::Text(edges)), edges);
}

TEST(CodePoints, RightStrippedDropsTrailingBlanksAndNuls) {
    struct Case {
        Points in;
        std::size_t kept;
    } cases[] = {
        {{}, 0},
        {{' ', ' '}, 0},
        {{'a', ' ', 0, '\t', '\n', '\r', 11, 12}, 1},
        {{' ', 'a'}, 2},
        {{'a', 0xA0}, 2},  // a no-break space is kept
        {{'a', 0x3000}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePoints::RightStripped(c.in).size(), c.kept);
    }
}

TEST(CodePoints, WordsAndRunsSplitOnTheSameBlanks) {
    const Points points = CodePoints::Of("  ab\t\tc\xF0\x9F\x98\x80 \xC2\xA0");
    const std::vector<Points> words{{'a', 'b'}, {'c', 0x1F600}, {0xA0}};
    EXPECT_EQ(CodePoints::Words(points), words);
    // Runs keep the blanks that Words drops: {0, 2} is the two leading blanks, {6, 2} is c with
    // the emoji, which takes one position, and {9, 1} is U+00A0, no blank here.
    const std::vector<TextSpan> runs{{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 1}, {9, 1}};
    EXPECT_EQ(CodePoints::Runs(points), runs);
    EXPECT_TRUE(CodePoints::Words({}).empty());
    EXPECT_TRUE(CodePoints::Runs({}).empty());
}

TEST(CodePoints, SpaceAndControlVerdicts) {
    for (int32_t p : {9, 10, 11, 12, 13, 32}) {
        EXPECT_TRUE(CodePoints::IsSpace(p)) << p;
    }
    for (int32_t p : {8, 14, 31, 33, 0xA0, 0x85, 0x3000}) {
        EXPECT_FALSE(CodePoints::IsSpace(p)) << p;
    }
    for (int32_t p : {0, 9, 27, 31, 127, 0x85, 159}) {
        EXPECT_TRUE(CodePoints::IsControl(p)) << p;
    }
    for (int32_t p : {32, 126, 160, 0xFFFD}) {
        EXPECT_FALSE(CodePoints::IsControl(p)) << p;
    }
}

}  // namespace
}  // namespace qw
