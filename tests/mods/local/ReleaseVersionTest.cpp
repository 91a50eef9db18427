/*
 * Checks how a version text becomes four numbers and how those values compare. A table drives
 * Parse through accepted and refused texts, and the plain tests after it cover a missing text, the
 * order of values and the text form. Parts left out count as 0, so values of different written
 * lengths can be compared.
 */
#include "mods/local/ReleaseVersion.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

struct VersionCase {
    const char* text;
    // std::nullopt means that the text must be refused.
    std::optional<ReleaseVersion::Value> parsed;
};

class ReleaseVersionParse : public testing::TestWithParam<VersionCase> {};

TEST_P(ReleaseVersionParse, GivesTheFourPartsOrNone) {
    EXPECT_EQ(ReleaseVersion::Parse(std::string_view(GetParam().text)), GetParam().parsed) << GetParam().text;
}

// A part takes at most nine digits: 999999999 passes and 1234567890 is refused, although it would
// fit in 32 bits. Leading zeros are dropped, so "01.2" gives 1, 2, 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReleaseVersionParse,
    testing::Values(VersionCase{"0.7.0", ReleaseVersion::Value{0, 7, 0, 0}},
                    VersionCase{"1", ReleaseVersion::Value{1, 0, 0, 0}},
                    VersionCase{"01.2", ReleaseVersion::Value{1, 2, 0, 0}},
                    VersionCase{"1.2.3.4", ReleaseVersion::Value{1, 2, 3, 4}},
                    VersionCase{"999999999.0", ReleaseVersion::Value{999999999, 0, 0, 0}},
                    VersionCase{"0.0.0.999999999", ReleaseVersion::Value{0, 0, 0, 999999999}},
                    VersionCase{"", std::nullopt}, VersionCase{"1.", std::nullopt},
                    VersionCase{".1", std::nullopt}, VersionCase{"1..2", std::nullopt},
                    VersionCase{"1.2.3.4.5", std::nullopt}, VersionCase{"v1.2", std::nullopt},
                    VersionCase{"1.2-beta", std::nullopt}, VersionCase{"+1", std::nullopt},
                    VersionCase{"-1", std::nullopt}, VersionCase{"1. 2", std::nullopt},
                    VersionCase{" 1", std::nullopt}, VersionCase{"1234567890", std::nullopt},
                    VersionCase{"1.\xD9\xA3", std::nullopt}));  // an Arabic-Indic digit is no ASCII digit

TEST(ReleaseVersion, NoTextGivesNone) {
    EXPECT_EQ(ReleaseVersion::Parse(std::nullopt), std::nullopt);
}

TEST(ReleaseVersion, ValuesOrderPartByPart) {
    // The second parts compare as numbers, 9 below 10; compared as text, "0.10" would come first.
    EXPECT_LT(*ReleaseVersion::Parse("0.9.9"), *ReleaseVersion::Parse("0.10"));
    EXPECT_EQ(*ReleaseVersion::Parse("1.0"), *ReleaseVersion::Parse("1.0.0.0"));
    EXPECT_EQ(ReleaseVersion::Parse("01.2")->ToString(), "1.2.0.0");
}

}  // namespace
}  // namespace qw
