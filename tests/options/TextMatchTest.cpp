/*
 * Checks the two text searches of TextMatch, both of which ignore case by comparing upper-cased
 * letters. Matches filters a word list by typed text, and Places finds where a part occurs in a
 * text. The tables put most weight on letters outside ASCII, where upper-casing and lengths are
 * easy to get wrong, and a last test uses large inputs.
 */
#include "options/TextMatch.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

using Words = std::vector<std::string>;
using Places = std::vector<std::pair<int32_t, int32_t>>;

// One query with its candidate words and the words that should remain, in their input order.
struct MatchCase {
    const char* name;
    std::string typed;
    Words words;
    Words kept;
};

class Matches : public testing::TestWithParam<MatchCase> {};

// A word equal to the query once case is ignored is dropped, since there is nothing left to
// complete.
TEST_P(Matches, KeepsWordsHoldingTheTypedTextButNotEqualToIt) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(TextMatch::Matches(c.typed, c.words), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Words, Matches,
    testing::Values(MatchCase{"ignores_case_and_drops_equal_words",
                              "sw",
                              {"Sword", "sword", "Swamp", "Longsword", "sw", "SW", "Bow"},
                              {"Sword", "sword", "Swamp", "Longsword"}},
                    MatchCase{"empty_query", "", {"a", "", "b"}, {}},
                    MatchCase{"duplicates_kept_in_order", "o", {"Bow", "bow", "Bow"}, {"Bow", "bow", "Bow"}},
                    MatchCase{"accented_letters_map_to_upper",
                              "\xC3\xA9p",
                              {"\xC3\x89P\xC3\x89"
                               "E",
                               "epee"},
                              {"\xC3\x89P\xC3\x89"
                               "E"}},
                    MatchCase{"no_accent_folding", "e", {"\xC3\xA9t\xC3\xA9"}, {}},
                    // Upper-casing, not case folding: the Kelvin sign has no upper form
                    // of its own, so it does not meet "k", while dotless i does meet "I".
                    MatchCase{"kelvin_sign_is_not_k",
                              "k",
                              {"\xE2\x84\xAA"
                               "elvin",
                               "Kelvin"},
                              {"Kelvin"}},
                    MatchCase{"dotless_i_upper_cases_to_I", "\xC4\xB1", {"Ink", "ink"}, {"Ink", "ink"}},
                    MatchCase{"final_sigma_meets_sigma",
                              "\xCF\x82",
                              {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"},
                              {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"}},
                    MatchCase{"outside_bmp_letters",
                              "\xF0\x90\x90\xA8",  // DESERET SMALL LETTER LONG I
                              {"x\xF0\x90\x90\x80", "\xF0\x90\x90\x80"},
                              {"x\xF0\x90\x90\x80"}},
                    MatchCase{"longer_query_than_word", "sword", {"sw"}, {}},
                    // An ASCII query still meets letters outside ASCII whose upper case is ASCII.
                    MatchCase{"ascii_query_meets_dotless_i_and_long_s",
                              "si",
                              {"x\xC5\xBF\xC4\xB1", "\xC5\xBFI", "SIX", "six", "s"},
                              {"x\xC5\xBF\xC4\xB1", "SIX", "six"}},
                    MatchCase{"ascii_punctuation_has_no_case",
                              "a-[",
                              {"xA-[", "xa-{", "A-[", "a_["},
                              {"xA-["}}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

struct PlacesCase {
    const char* name;
    std::string text;
    std::string part;
    // Pairs of start and length, both counted in UTF-16 units and not in the bytes of the UTF-8
    // strings.
    Places places;
};

class PlacesOf : public testing::TestWithParam<PlacesCase> {};

TEST_P(PlacesOf, FindsNonOverlappingPlacesInUtf16Units) {
    const PlacesCase& c = GetParam();
    EXPECT_EQ(TextMatch::Places(c.text, c.part), c.places);
}

// After a match the search goes on behind it, so "aa" in "aaaa" gives 0 and 2 but not 1. A
// character outside the basic plane takes two units: in the row with two emoji, x starts at 2, the
// second emoji fills 3 and 4, and X starts at 5. An accented letter takes two bytes but one unit.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlacesOf,
    testing::Values(
        PlacesCase{"no_overlaps", "aaaa", "aa", {{0, 2}, {2, 2}}},
        PlacesCase{"odd_count_leaves_the_rest", "aaa", "aa", {{0, 2}}},
        PlacesCase{"ignores_case", "Hello hello", "HELLO", {{0, 5}, {6, 5}}},
        PlacesCase{"empty_part", "abc", "", {}}, PlacesCase{"empty_text", "", "a", {}},
        PlacesCase{"not_found", "abc", "abcd", {}},
        PlacesCase{"pairs_count_two_units", "\xF0\x9F\x98\x80x\xF0\x9F\x98\x80X", "x", {{2, 1}, {5, 1}}},
        PlacesCase{"part_holding_a_pair",
                   "a\xF0\x9F\x98\x80"
                   "b\xF0\x9F\x98\x80",
                   "\xF0\x9F\x98\x80",
                   {{1, 2}, {4, 2}}},
        PlacesCase{
            "two_byte_letters_count_one_unit", "caf\xC3\xA9 CAF\xC3\x89", "\xC3\xA9", {{3, 1}, {8, 1}}},
        PlacesCase{"dotless_i_meets_every_I", "HI\xC4\xB1i", "\xC4\xB1", {{1, 1}, {2, 1}, {3, 1}}},
        PlacesCase{"ascii_part_meets_long_s", "\xC5\xBFs[S", "S", {{0, 1}, {1, 1}, {3, 1}}},
        PlacesCase{"ascii_only", "zz{Zz}zZ", "ZZ", {{0, 2}, {3, 2}, {6, 2}}}),
    [](const testing::TestParamInfo<PlacesCase>& info) { return std::string(info.param.name); });

TEST(TextMatch, LongRepetitiveSearchStaysLinear) {
    // A text and part built to make a naive search quadratic.
    const std::string text(200000, 'a');
    // At each of about 150,000 starts a naive search would compare 50,000 letters before failing
    // on the "b", some 7.5 billion steps. The checks compare results only, so slowness would show
    // in the running time.
    const std::string part = std::string(50000, 'a') + "b";
    EXPECT_TRUE(TextMatch::Places(text, part).empty());
    // The capital letters keep case-blind comparison in play, and the two matches start at 0 and
    // 100,000.
    EXPECT_EQ(TextMatch::Places(text, std::string(100000, 'A')).size(), 2u);
}

}  // namespace
}  // namespace qw
