/*
 * Checks the naming rules of ThemeModel and how it keeps presets and colors. Distance, Hint and
 * Prefixed are called without a model and run through tables; Hint's two-edit limit is counted in
 * the edits that Distance measures. The last two tests build models of their own, adding a base
 * preset before anything that refers to it. Accented and non-Latin names are written as UTF-8
 * bytes, so the expected texts do not depend on the encoding of the source.
 */
#include "ui/theme/ThemeModel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qw {
namespace {

// The included rows are brace lists in this field order, so changing the fields means changing the
// rows as well.
struct DistanceCase {
    const char* from;
    const char* to;
    int distance;
};

// Pairs with the distance Ruby's DidYouMean::Levenshtein gives them (levenshtein_pairs.rb).
const DistanceCase kRubyPairs[] = {
#include "ui/theme/LevenshteinPairs.inc"
};

TEST(ThemeModelTest, DistanceAgreesWithRubysLevenshtein) {
    for (const auto& c : kRubyPairs) {
        EXPECT_EQ(ThemeModel::Distance(c.from, c.to), c.distance) << c.from << " / " << c.to;
        // The distance must not depend on which name comes first, so each pair is measured both
        // ways.
        EXPECT_EQ(ThemeModel::Distance(c.to, c.from), c.distance) << c.to << " / " << c.from;
    }
    EXPECT_EQ(ThemeModel::Distance("ab", "ba"), 2);               // a transposition is two edits
    EXPECT_EQ(ThemeModel::Distance("\xF0\x9D\x90\x80", "a"), 1);  // one code point, four bytes
}

TEST(ThemeModelTest, HintOffersTheFirstNearestNameWithinTwoEditsIgnoringCase) {
    struct Case {
        std::string_view wrong;
        std::vector<std::string_view> names;
        std::string expected;
    };
    // Among equally near names the first wins: bat, cot and ca are all one edit from cat. A nearer
    // one still beats an earlier one, as cat at zero edits beats ca. bakc is two edits from back,
    // just within the limit. The result closes a sentence, so without a near name it is a full
    // stop.
    const std::vector<Case> cases = {
        {"bakc", {"back", "plate"}, "; did you mean back?"},
        {"Back", {"back"}, "; did you mean back?"},
        {"BAKC", {"Back"}, "; did you mean Back?"},  // the candidate as given
        {"warn", {"warning"}, "."},                  // three edits
        {"cat", {"bat", "cot", "ca"}, "; did you mean bat?"},
        {"cat", {"dog", "ca", "cat"}, "; did you mean cat?"},
        {"x", {}, "."},
        {"\xC3\x89T\xC3\x89", {"\xC3\xA9t\xC3\xA9s"}, "; did you mean \xC3\xA9t\xC3\xA9s?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThemeModel::Hint(c.wrong, c.names), c.expected) << c.wrong;
    }
}

TEST(ThemeModelTest, PrefixedMakesAWordOfTheModsName) {
    struct Case {
        std::string_view mod;
        std::string expected;
    };
    // Characters that are no letter or digit turn into underscores one for one, and underscores at
    // the ends go: the two dashes in the third row leave two underscores. A name with nothing
    // usable leaves an empty word, and the result then starts with the underscore before gold.
    const std::vector<Case> cases = {
        {"Quest Pack 2!", "quest_pack_2_gold"},
        {"My Mod", "my_mod_gold"},
        {"__Odd--Name__", "odd__name_gold"},
        {"\xC3\x89T\xC3\x89 Mod", "\xC3\xA9t\xC3\xA9_mod_gold"},            // accented letters lower-cased
        {"\xD0\x9C\xD0\xBE\xD0\xB4 7", "\xD0\xBC\xD0\xBE\xD0\xB4_7_gold"},  // Cyrillic
        {"\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\xA2\xE3\x83\x83\xE3\x83\x89",
         "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\xA2\xE3\x83\x83\xE3\x83\x89_gold"},  // CJK and kana
        {"Mod \xD9\xA3", "mod_\xD9\xA3_gold"},                                  // an Arabic-Indic digit
        {"Mod \xC2\xB2", "mod_gold"},                                           // superscript two is no digit
        {"\xF0\x9F\x98\x80 Fun", "fun_gold"},                                   // an emoji is no letter
        {"!!!", "_gold"},
        {"", "_gold"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThemeModel::Prefixed(c.mod, "gold"), c.expected) << c.mod;
    }
}

TEST(ThemeModelTest, TwoPerPresetKeysForOnePresetFailAndAddNothing) {
    ThemeModel theme;
    PresetSpec base;
    base.Name = "base";
    base.Mod = "Looks";
    ASSERT_EQ(theme.AddPreset(base), std::nullopt);

    // Both keys mean the preset base once blanks and case are ignored, so there is no telling
    // which color should count.
    NameMap<Rgba> by_preset;
    by_preset.Set("base", Rgba{1, 2, 3, 255});
    by_preset.Set(" BASE ", Rgba{4, 5, 6, 255});
    EXPECT_THROW(theme.AddColor("quest", LookColor::Of(Rgba{0, 0, 0, 255}), by_preset, "Quests"),
                 std::invalid_argument);
    // Thirteen are the twelve basic colors and rainbow; quest would have been the fourteenth.
    EXPECT_EQ(theme.ColorNames().size(), 13u);
    // The name stays free.
    EXPECT_EQ(theme.AddColor("quest", LookColor::Of(Rgba{0, 0, 0, 255}), {}, "Quests"), std::nullopt);
}

TEST(ThemeModelTest, PresetsCompareTheirWholeChain) {
    ThemeModel first;
    ThemeModel second;
    for (ThemeModel* theme : {&first, &second}) {
        PresetSpec base;
        base.Name = "base";
        base.Palette.Set("text", theme == &first ? Rgba{1, 1, 1, 255} : Rgba{2, 2, 2, 255});
        ASSERT_EQ(theme->AddPreset(base), std::nullopt);
        // night sets nothing of its own, so the two models differ only in the text color of the
        // base it starts from.
        PresetSpec night;
        night.Name = "night";
        night.From = "base";
        ASSERT_EQ(theme->AddPreset(night), std::nullopt);
    }
    // The settings held by night itself are equal in both models; only comparing the presets
    // brings in the differing base.
    EXPECT_EQ(first.Find("night")->Settings, second.Find("night")->Settings);
    EXPECT_FALSE(*first.Find("night") == *second.Find("night"));
    EXPECT_TRUE(*first.Find("night") == *first.Find(" NIGHT"));
}

}  // namespace
}  // namespace qw
