/*
 * Checks how ModCheck turns a list of wanted mods into rows that tell what to do about each.
 * Compare starts from the mods of a SavedMod list and Needs from NeededMod entries; both look each
 * one up among the installed mods of a plan and then among the mods the website offers. The
 * helpers build those inputs with only the fields the tests need, and the expected rows are
 * compared whole, order included.
 */
#include "mods/install/topics/ModCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qw {
namespace {

// The tag decides between the rows "install" and "by_hand": the tests expect by_hand for the tag
// Data and install for an empty one.
BrowsedMod Site(const std::string& slug, const std::string& name, const std::string& latest,
                std::vector<std::string> downloads = {}, const std::string& tag = "") {
    BrowsedMod mod;
    mod.id = "site:" + slug;
    mod.name = name;
    mod.folder = name;
    mod.tag = tag;
    mod.install.version = latest;
    // Without a list of its own, the mod offers its latest version only.
    if (downloads.empty()) {
        downloads.push_back(latest);
    }
    mod.downloads = MakeRecordList(std::move(downloads));
    return mod;
}

// The version "?" marks an installed mod whose version is not known. `known` links the folder to
// its website entry, through which it can be found under another name.
PlannedMod Planned(const std::string& name, const std::string& version, bool on = true,
                   const std::optional<BrowsedMod>& known = std::nullopt) {
    PlannedMod planned;
    planned.mod.name = name;
    planned.mod.version = version;
    planned.mod.known = known;
    planned.tag = "Regular";
    planned.tag_from = "default";
    planned.on = on;
    return planned;
}

PlanResult PlanOf(std::vector<PlannedMod> mods) {
    PlanResult plan;
    plan.mods = MakeRecordList(std::move(mods));
    return plan;
}

// With no `known` mods the website offers nothing, so a saved mod that is not installed becomes
// "unknown" rather than "install".
RecordList<CheckRow> Compare(std::vector<SavedMod> saved, std::vector<PlannedMod> mods,
                             std::vector<BrowsedMod> known = {}) {
    return ModCheck::Compare(MakeRecordList(std::move(saved)), PlanOf(std::move(mods)),
                             MakeRecordList(std::move(known)));
}

using CheckRows = std::vector<CheckRow>;
using NeedRows = std::vector<NeedRow>;

TEST(ModCheckTest, VersionDifferencesCountOnlyBesideAModThatIsMissingOrOff) {
    const std::vector<PlannedMod> mods = {Planned("ModA", "1.0"), Planned("Loose", "?"), Planned("Off", "2", false)};
    // 0.9 against 1.0 alone gives no row, as no saved mod is missing or off.
    EXPECT_EQ(*Compare({{"ModA", "0.9", "Regular"}}, mods), CheckRows{});
    // Names match without regard to case, underscores or a .rb ending, so "ModA.rb" and "mod_a"
    // both find ModA. Loose gives no version row because its installed version is "?".
    const CheckRows rows = *Compare({{"ModA.rb", "0.9", ""}, {"mod_a", "", ""}, {"Ghost", "3", "Title"},
                                     {"Loose", "1", ""}, {"off", "1", ""}},
                                    mods);
    // Rows are grouped by kind, not kept in saved order: ModA.rb was saved first but its version
    // row comes last.
    EXPECT_EQ(rows, (CheckRows{{"unknown", "Ghost", "Ghost", "3", "", ""},
                               {"off", "off", "Off", "1", "2", "Off"},
                               {"version", "ModA.rb", "ModA", "0.9", "1.0", "ModA"}}));
}

TEST(ModCheckTest, NamelessVersionsAndCaseNeverMakeAVersionRow) {
    // Ghost is missing, so version differences would be told here. None arises: 1.0A equals 1.0a,
    // and "?" on either side cannot be compared.
    const std::vector<PlannedMod> mods = {Planned("A", "1.0a"), Planned("B", "1"), Planned("C", "?")};
    EXPECT_EQ(*Compare({{"Ghost", "", ""}, {"A", "1.0A", ""}, {"B", "?", ""}, {"B2", "", ""}, {"C", "5", ""}}, mods),
              (CheckRows{{"unknown", "Ghost", "Ghost", "", "", ""}, {"unknown", "B2", "B2", "", "", ""}}));
}

TEST(ModCheckTest, AModTheWebsiteOffersIsToBeInstalledOrFetchedByHand) {
    const std::vector<BrowsedMod> known = {Site("maps", "Map Pack", "2.1", {}, "Data"), Site("tidy-ui", "Tidy", "1.2")};
    // "MapPack" is found by the website name "Map Pack", "tidy_ui" by the slug. The last field is
    // the id to install from.
    EXPECT_EQ(*Compare({{"MapPack", "2", ""}, {"tidy_ui", "1", ""}}, {}, known),
              (CheckRows{{"by_hand", "MapPack", "Map Pack", "2", "2.1", "site:maps"},
                         {"install", "tidy_ui", "Tidy", "1", "1.2", "site:tidy-ui"}}));
    const BrowsedMod tidy = Site("tidy-ui", "Tidy UI Site", "1.2");
    // The installed folder is found through its website entry, and that wins over offering the mod
    // for installing. The row shows the website's name but ends with the folder's.
    EXPECT_EQ(*Compare({{"tidy-ui", "", ""}}, {Planned("TidyFolder", "1.2", false, tidy)}, known),
              (CheckRows{{"off", "tidy-ui", "Tidy UI Site", "", "1.2", "TidyFolder"}}));
}

struct NeedCase {
    const char* name;
    std::optional<std::string> installed;  // the version of the installed mod "Tidy"; none: not installed
    bool on;
    std::string version;
    bool differs;
    std::string tag;
    // None means that Needs must give no row.
    std::optional<NeedRow> row;
};

class NeedsCase : public ::testing::TestWithParam<NeedCase> {};

TEST_P(NeedsCase, TellsWhatToDoForAModThatIsNotOnAsNeeded) {
    const NeedCase& c = GetParam();
    const BrowsedMod site = Site("tidy", "Tidy Site", "2.0", {"2.0", "1.5", "1.0"}, c.tag);
    std::vector<PlannedMod> mods;
    // When the mod is not installed the plan stays empty and `on` plays no part.
    if (c.installed) {
        mods.push_back(Planned("Tidy", *c.installed, c.on));
    }
    const RecordList<NeedRow> rows =
        ModCheck::Needs(MakeRecordList<NeededMod>({{"Tidy", c.version, c.differs}}), PlanOf(std::move(mods)),
                        MakeRecordList<BrowsedMod>({site}));
    if (c.row) {
        EXPECT_EQ(*rows, NeedRows{*c.row});
    } else {
        EXPECT_EQ(*rows, NeedRows{});
    }
}

// With 1.5 needed, an installed 2.0 gives "change", while 1.0, "?" and 1.5.0 give "update": equal
// numbers in another text still count as different. Differing files ask for a new install even at
// the right version. An empty or "?" version accepts whatever is installed and otherwise takes the
// latest, 2.0. A version the website lacks, such as 1.7, leads to "author" with no id. The last
// field is the installed folder, empty when there is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeedsCase,
    ::testing::Values(
        NeedCase{"OnAtTheVersion", "1.5", true, "1.5", false, "", std::nullopt},
        NeedCase{"OffAtTheVersion", "1.5", false, "1.5", false, "",
                 NeedRow{"off", "Tidy", "Tidy", "1.5", "1.5", "Tidy", "Tidy"}},
        NeedCase{"NewerInstalled", "2.0", true, "1.5", false, "",
                 NeedRow{"change", "Tidy", "Tidy", "2.0", "1.5", "site:tidy", "Tidy"}},
        NeedCase{"OlderInstalled", "1.0", true, "1.5", false, "",
                 NeedRow{"update", "Tidy", "Tidy", "1.0", "1.5", "site:tidy", "Tidy"}},
        NeedCase{"EqualNumbersOtherText", "1.5.0", true, "1.5", false, "",
                 NeedRow{"update", "Tidy", "Tidy", "1.5.0", "1.5", "site:tidy", "Tidy"}},
        NeedCase{"UnknownInstalledVersion", "?", true, "1.5", false, "",
                 NeedRow{"update", "Tidy", "Tidy", "?", "1.5", "site:tidy", "Tidy"}},
        NeedCase{"NotOffered", "1.0", true, "1.7", false, "", NeedRow{"author", "Tidy", "Tidy", "1.0", "1.7", "", "Tidy"}},
        NeedCase{"DiffersAtTheVersion", "1.5", true, "1.5", true, "",
                 NeedRow{"install", "Tidy", "Tidy", "1.5", "1.5", "site:tidy", "Tidy"}},
        NeedCase{"DiffersByHand", "1.5", true, "1.5", true, "Data",
                 NeedRow{"by_hand", "Tidy", "Tidy", "1.5", "1.5", "site:tidy", "Tidy"}},
        NeedCase{"NoVersionOn", "1.0", true, "", false, "", std::nullopt},
        NeedCase{"NoVersionNotInstalled", std::nullopt, true, "?", false, "",
                 NeedRow{"install", "Tidy", "Tidy Site", "", "2.0", "site:tidy", ""}},
        NeedCase{"NotInstalledAtAVersion", std::nullopt, true, "1.0", false, "",
                 NeedRow{"install", "Tidy", "Tidy Site", "", "1.0", "site:tidy", ""}},
        NeedCase{"NotInstalledNotOffered", std::nullopt, true, "3", false, "",
                 NeedRow{"author", "Tidy", "Tidy Site", "", "3", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModCheckTest, NeedsKeepTheFirstEntryOfAKeyAndNameUnknownModsForTheirAuthor) {
    // Both names come down to one key, so the second entry gives no row and its empty version does
    // not replace the "1".
    const RecordList<NeedRow> rows =
        ModCheck::Needs(MakeRecordList<NeededMod>({{"Ghost_Mod", "1", false}, {"ghost mod.rb", "", true}}),
                        PlanOf({}), MakeRecordList<BrowsedMod>({}));
    EXPECT_EQ(*rows, (NeedRows{{"author", "Ghost_Mod", "Ghost_Mod", "", "1", "", ""}}));
}

TEST(ModCheckTest, InstallsComparesVersionTextsIgnoringCase) {
    // An older download counts as well as the latest, but the text must match in full: "1.1" does
    // not find "1.1b".
    const BrowsedMod mod = Site("m", "M", "1.1b", {"1.1b", "1.0-RC"});
    EXPECT_TRUE(ModCheck::Installs(mod, "1.1B"));
    EXPECT_TRUE(ModCheck::Installs(mod, "1.0-rc"));
    EXPECT_FALSE(ModCheck::Installs(mod, "1.0"));
    EXPECT_FALSE(ModCheck::Installs(mod, "1.1"));
}

}  // namespace
}  // namespace qw
