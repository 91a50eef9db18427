/*
 * Pins down how loose text becomes one of the canonical tag spellings and how a spelled tag is
 * then judged. Parse is lenient: it ignores letter case and outer blanks, U+3000 and U+0085 among
 * them. Rank and ByHand accept the exact canonical spelling alone, so loose text has to go through
 * Parse before either of them.
 */
#include "mods/local/ModTag.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

struct ParseCase {
    const char* text;
    std::optional<std::string> tag;
};

class ModTagParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ModTagParse, GivesTheCanonicalSpellingOrNone) {
    EXPECT_EQ(ModTag::Parse(std::string_view(GetParam().text)), GetParam().tag) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, ModTagParse,
                         testing::Values(ParseCase{"DATA", "Data"}, ParseCase{"regular", "Regular"},
                                         ParseCase{"  Regular \r", "Regular"},
                                         ParseCase{"\xE3\x80\x80title\xC2\x85", "Title"},  // U+3000, U+0085
                                         ParseCase{"framework", "Framework"}, ParseCase{"", std::nullopt},
                                         ParseCase{"Regular Data", std::nullopt},
                                         ParseCase{"Datas", std::nullopt}, ParseCase{"on", std::nullopt}));

TEST(ModTag, NoTextIsNoTag) {
    EXPECT_EQ(ModTag::Parse(std::nullopt), std::nullopt);
}

TEST(ModTag, RankAndByHandCompareExactly) {
    struct Case {
        const char* tag;
        int32_t rank;
        bool by_hand;
    };
    // "data" and " Data" rank -1 here although Parse overlooks letter case and outer blanks, while
    // "Data" ranks 3 and counts as by hand.
    for (const Case& c : {Case{"Framework", 0, false}, Case{"Title", 1, false}, Case{"Regular", 2, false},
                          Case{"Data", 3, true}, Case{"data", -1, false}, Case{"DATA", -1, false},
                          Case{" Data", -1, false}, Case{"", -1, false}}) {
        EXPECT_EQ(ModTag::Rank(c.tag), c.rank) << c.tag;
        EXPECT_EQ(ModTag::ByHand(c.tag), c.by_hand) << c.tag;
    }
}

}  // namespace
}  // namespace qw
