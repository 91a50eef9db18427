/*
 * Checks how ModUpdates compares versions, lists updates, finds a mod by a loosely written name,
 * recognises the library and pins a website version. The small builders Mod, State, Listed and
 * Site fill just the fields these questions need, so the tests run on values in memory, without a
 * game folder or a website. Version rules are a table of Verdict rows fed to one parameterised
 * test; the other topics have a test each.
 */
#include "mods/install/topics/ModUpdates.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mods/install/package/ModInstaller.h"
#include "mods/records/ModStatus.h"

namespace qw {
namespace {

using Texts = std::vector<std::string>;

// Two defaults matter to the cases: an empty folder becomes the name, and empty downloads become
// the latest version alone. So Mod("m", "M", "1.2") has folder "M" and can be downloaded only as
// 1.2.
BrowsedMod Mod(const std::string& slug, const std::string& name, const std::string& latest,
               Texts downloads = {}, const std::string& tag = "", const std::string& folder = "") {
    BrowsedMod mod;
    mod.id = "site:" + slug;
    mod.name = name;
    mod.folder = folder.empty() ? name : folder;
    mod.tag = tag;
    mod.install.key = mod.id;
    mod.install.version = latest;
    if (downloads.empty()) {
        downloads.push_back(latest);
    }
    mod.downloads = MakeRecordList(std::move(downloads));
    return mod;
}

// Without an installed version, state.installed stays unset, which differs from holding a version
// with empty text.
ModState State(std::string_view status, const std::optional<std::string>& installed, bool repair = false) {
    ModState state;
    state.status = status;
    if (installed) {
        ModVersion version;
        version.version = *installed;
        state.installed = version;
    }
    state.repair = repair;
    return state;
}

// One row of the table: latest to have are the inputs, while state, counted and offered are the
// expected answer. An empty optional in the last two means that nothing counts as installed or
// nothing is offered.
struct Verdict {
    const char* name;
    std::string latest;
    Texts downloads;
    std::string tag;
    std::optional<std::string> installed;  // the scanned version; none: no state
    bool repair;
    std::string least;
    bool exact;
    std::optional<std::string> have;
    std::string state;
    std::optional<std::string> counted;
    std::optional<std::string> offered;
};

class RequireVerdict : public ::testing::TestWithParam<Verdict> {};

TEST_P(RequireVerdict, ComparesTheNumbersOfTheVersions) {
    const Verdict& v = GetParam();
    const BrowsedMod mod = Mod("m", "M", v.latest, v.downloads, v.tag);
    // The status is Update in every row, even those expecting "current", so the verdict has to
    // come from the versions and not from the scan's status.
    const ModState state = State(ModStatus::Update, v.installed, v.repair);
    const RequiredVersion got =
        ModUpdates::Require(&mod, v.installed ? &state : nullptr, v.least, v.exact, v.have);
    EXPECT_EQ(got.state, v.state);
    EXPECT_EQ(got.installed, v.counted);
    EXPECT_EQ(got.offered, v.offered);
    // The mod comes back with every verdict, "unavailable" included.
    EXPECT_EQ(got.mod, mod);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequireVerdict,
    ::testing::Values(
        Verdict{"AtLeastMetByALongerEqualText", "0.7.0", {}, "", "0.7.0", false, "0.7", false, {}, "current",
                "0.7.0", {}},
        Verdict{"ExactMetIgnoringTrailingZeros", "1.2", {}, "", "1.0.0", false, "1.0", true, {}, "current",
                "1.0.0", {}},
        Verdict{"ExactFromTheDownloads", "1.2", {"1.2", "1.1", "1.0"}, "", "0.9", false, "1.0", true, {}, "update",
                "0.9", "1.0"},
        Verdict{"ExactNotAmongTheDownloads", "1.2", {"1.2", "1.1"}, "", "0.9", false, "1.0", true, {},
                "unavailable", "0.9", {}},
        Verdict{"ExactIsTheLatest", "1.0", {}, "", {}, false, "1", true, {}, "update", {}, "1.0"},
        Verdict{"AtLeastMetByANewer", "1.2", {}, "", "1.1", false, "1.0", false, {}, "current", "1.1", {}},
        Verdict{"AtLeastOffersTheLatest", "1.2", {}, "", "0.9", false, "1.0", false, {}, "update", "0.9", "1.2"},
        Verdict{"AtLeastAboveTheLatest", "1.2", {}, "", "0.9", false, "2.0", false, {}, "unavailable", "0.9", {}},
        Verdict{"DataIsByHand", "1.2", {}, "Data", {}, false, "1.0", false, {}, "by_hand", {}, "1.2"},
        Verdict{"HaveOverridesTheScan", "1.2", {}, "", "0.9", false, "1.0", false, "1.0", "current", "1.0", {}},
        Verdict{"HaveOverridesARepair", "1.2", {}, "", "1.0", true, "1.0", false, "1.0", "current", "1.0", {}},
        Verdict{"ARepairCountsAsNotInstalled", "1.2", {}, "", "1.0", true, "1.0", false, {}, "update", {}, "1.2"},
        Verdict{"AnEmptyHaveCountsAsNone", "1.2", {}, "", "1.1", false, "1.0", false, "", "current", "1.1", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModUpdatesTest, ANeedOnNoModIsUnavailable) {
    const RequiredVersion got = ModUpdates::Require(nullptr, nullptr, "1.0", false, std::nullopt);
    EXPECT_EQ(got, (RequiredVersion{"unavailable", std::nullopt, std::nullopt, std::nullopt}));
    // A have of 1.1 meets the need for 1.0 even though no mod is known.
    EXPECT_EQ(ModUpdates::Require(nullptr, nullptr, "1.0", false, "1.1").state, "current");
}

// Three mods besides the Data one must drop out or move: "gone" has no state, "same" has the
// status Current, and "core" comes first through its folder Quillwork although its name, "Zz
// Core", sorts last. "zeta" is given first so that keeping the input order would fail.
TEST(ModUpdatesTest, UpdatesListTheLibraryFirstThenByNameAndLeaveDataOut) {
    const auto known = MakeRecordList<BrowsedMod>({
        Mod("zeta", "zeta", "2"),
        Mod("maps", "Maps", "2", {}, "Data"),
        Mod("alpha", "Alpha", "2"),
        Mod("beta", "beta", "2"),
        Mod("core", "Zz Core", "2", {}, "", "Quillwork"),
        Mod("gone", "Gone", "2"),
        Mod("same", "Same", "2"),
    });
    const std::map<std::string, ModState> states = {
        {"site:zeta", State(ModStatus::Update, "1")},   {"site:maps", State(ModStatus::Update, "1")},
        {"site:alpha", State(ModStatus::Update, "1.5")}, {"site:beta", State(ModStatus::Update, "1")},
        {"site:core", State(ModStatus::Update, "0.9")},  {"site:same", State(ModStatus::Current, "2")},
    };
    Texts order;
    Texts installed;
    for (const ModUpdate& update : ModUpdates::Find(known, states)) {
        order.push_back(update.mod.id);
        installed.push_back(update.installed);
    }
    EXPECT_EQ(order, (Texts{"site:core", "site:alpha", "site:beta", "site:zeta"}));
    EXPECT_EQ(installed, (Texts{"0.9", "1.5", "1", "1"}));
}

TEST(ModUpdatesTest, AModIsNamedByItsIdThenByTheKeyOfItsFolderSlugOrName) {
    const auto known = MakeRecordList<BrowsedMod>({
        Mod("tidy-ui", "Tidy Interface", "1", {}, "", "TidyFolder"),
        Mod("other", "Other", "1"),
    });
    // Letter case, spaces, "-" and "_" don't count in a key, and a trailing ".rb" is dropped:
    // "Tidy_UI" becomes "tidyui" and "tidy folder.rb" becomes "tidyfolder".
    for (const std::string name : {"site:tidy-ui", "tidy-ui", "Tidy_UI", "TidyFolder", "tidy folder.rb",
                                   "Tidy Interface", "tidyinterface"}) {
        const BrowsedMod* found = ModUpdates::Named(known, name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->id, "site:tidy-ui") << name;
    }
    // With the "site:" prefix the text has to equal the id, letter case included.
    EXPECT_EQ(ModUpdates::Named(known, "site:Tidy-UI"), nullptr);
    EXPECT_EQ(ModUpdates::Named(known, "nothing"), nullptr);
    // Nothing is left of this name once its separators are dropped, and an empty key must match no
    // mod.
    EXPECT_EQ(ModUpdates::Named(known, " -_"), nullptr);
    EXPECT_EQ(ModUpdates::KeysOf(known->at(0)), (std::set<std::string>{"tidyfolder", "tidyui", "tidyinterface"}));
}

TEST(ModUpdatesTest, TheLibraryIsKnownByItsFolderOrSlugButOnlyTheExactKeyWritesItsFiles) {
    const BrowsedMod by_slug = Mod("quillwork", "The Framework", "1", {}, "", "Elsewhere");
    const BrowsedMod by_folder = Mod("qw", "Q", "1", {}, "", "Quillwork");
    const BrowsedMod look_alike = Mod("quill-work", "Q", "1", {}, "", "Other");
    // The name alone doesn't make a mod the library: this one is called Quillwork, but its folder
    // and slug both end in an extra "s".
    const BrowsedMod neither = Mod("quillworks", "Quillwork", "1", {}, "", "Quillworks");
    EXPECT_TRUE(ModUpdates::IsFramework(by_slug));
    EXPECT_TRUE(ModUpdates::IsFramework(by_folder));
    EXPECT_TRUE(ModUpdates::IsFramework(look_alike));
    EXPECT_FALSE(ModUpdates::IsFramework(neither));
    // Shown as the library, but the installer lets only "site:quillwork" write the library's files.
    EXPECT_TRUE(ModInstaller::IsFramework(by_slug.install));
    EXPECT_FALSE(ModInstaller::IsFramework(by_folder.install));
    EXPECT_FALSE(ModInstaller::IsFramework(look_alike.install));
    EXPECT_EQ(ModUpdates::SlugOf(by_slug), "quillwork");
    BrowsedMod bare;
    bare.id = "plain";
    EXPECT_EQ(ModUpdates::SlugOf(bare), "plain");
    // Only the part up to the first colon is cut off, so later colons stay in the slug; an id
    // without a colon is its own slug.
    bare.id = "a:b:c";
    EXPECT_EQ(ModUpdates::SlugOf(bare), "b:c");
}

// Without a package the version is still listed, but there is nothing to download for it.
SiteVersion Listed(const std::string& version, bool package) {
    SiteVersion made;
    made.version = version;
    if (package) {
        made.package = SitePackage{"p.zip", 1, "ab", "https://example.invalid/" + version};
    }
    return made;
}

SiteMod Site(const std::string& slug, std::vector<SiteVersion> versions) {
    SiteMod mod;
    mod.slug = slug;
    mod.versions = MakeRecordList(std::move(versions));
    return mod;
}

TEST(ModUpdatesTest, AtVersionMovesTheWantedVersionFirstAndKeepsTheRest) {
    const auto site = MakeRecordList<SiteMod>({
        Site("a", {Listed("3", true)}),
        Site("m", {Listed("3.0", true), Listed("2.0", false), Listed("2", true), Listed("1.0", true)}),
        Site("z", {Listed("1", true)}),
    });
    // "2.0.0" equals both "2.0" and "2" by number. "2.0" comes first but has no package, so "2"
    // moves to the front and the others keep their order behind it.
    const auto pinned = ModUpdates::AtVersion(site, "m", "2.0.0");
    ASSERT_TRUE(pinned.has_value());
    ASSERT_EQ((*pinned)->size(), 3u);
    // The mods around the pinned one keep their places and contents.
    EXPECT_EQ((*pinned)->at(0), site->at(0));
    EXPECT_EQ((*pinned)->at(2), site->at(2));
    Texts order;
    for (const SiteVersion& version : *(*pinned)->at(1).versions) {
        order.push_back(version.version + (version.package ? "" : "-"));
    }
    // The first of equal numbers with a package.
    EXPECT_EQ(order, (Texts{"2", "3.0", "2.0-", "1.0"}));
    // No list comes back for a version that isn't listed, a slug in another letter case or an
    // unknown mod.
    EXPECT_EQ(ModUpdates::AtVersion(site, "m", "4"), std::nullopt);
    EXPECT_EQ(ModUpdates::AtVersion(site, "M", "2"), std::nullopt);
    EXPECT_EQ(ModUpdates::AtVersion(site, "gone", "1"), std::nullopt);
}

}  // namespace
}  // namespace qw
