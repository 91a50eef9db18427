/*
 * Checks the records that describe browsed and installed mods and their state: derived values,
 * equality, hashes and text forms. The tests build records by hand, mostly through one helper, and
 * read back what the records compute from their fields. Lists inside a record compare by identity
 * while nested records compare by value, so tests that expect equality must share the same list.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mods/records/BrowsedMod.h"
#include "mods/records/InstalledMod.h"
#include "mods/records/ModState.h"
#include "mods/records/ModStatus.h"

namespace qw {
namespace {

BrowsedMod Browsed(std::string id, std::string name, std::string folder, std::string tag = "Regular") {
    BrowsedMod mod;
    mod.id = std::move(id);
    mod.name = std::move(name);
    mod.folder = std::move(folder);
    mod.tag = std::move(tag);
    // Latest() is expected to give this version back, and the text form shows it too.
    mod.install.version = "1.2";
    return mod;
}

TEST(CatalogRecords, BrowsedModLatestAndByHand) {
    struct Case {
        const char* tag;
        bool by_hand;
    };
    // The tag is compared exactly: another case or a trailing blank is enough to make ByHand()
    // false.
    for (const Case& c : {Case{"Data", true}, Case{"data", false}, Case{"Data ", false}, Case{"", false}}) {
        const BrowsedMod mod = Browsed("site:x", "X", "X", c.tag);
        EXPECT_EQ(mod.ByHand(), c.by_hand) << c.tag;
        EXPECT_EQ(mod.Latest(), "1.2");
    }
}

TEST(CatalogRecords, InstalledModTitlePlaceAndKeys) {
    InstalledMod plain{"My_Mod", std::nullopt, "?", EmptyRecordList<ModRequirement>(), std::nullopt, false};
    EXPECT_EQ(plain.Place(), "Patch");
    EXPECT_EQ(plain.Title(), "My_Mod");
    EXPECT_EQ(plain.Keys(), (std::set<std::string>{"mymod"}));

    InstalledMod matched = plain;
    matched.known = Browsed("site:my-mod-site", "My Mod", "Other Folder.rb");
    EXPECT_EQ(matched.Title(), "My Mod");
    // Four sources give three keys: the installed name "My_Mod" and the known name "My Mod" both
    // become "mymod", the folder loses its ".rb", and the id loses its "site:" prefix.
    EXPECT_EQ(matched.Keys(), (std::set<std::string>{"mymod", "otherfolder", "mymodsite"}));

    InstalledMod unnamed = plain;
    unnamed.known = Browsed("site:a:b", "", "F");
    EXPECT_EQ(unnamed.Title(), "My_Mod");
    // An empty known name adds no key and leaves the title to the installed name. Only the leading
    // "site:" is cut from the id, so the second colon stays.
    EXPECT_EQ(unnamed.Keys(), (std::set<std::string>{"mymod", "f", "a:b"}));
}

TEST(CatalogRecords, ListsCompareByIdentityAndNestedRecordsByValue) {
    // The two records below share this one map. The equality also needs EmptyRecordList to hand
    // out the same list at each call.
    const RecordMap files = MakeRecordMap({{"A/a.rb", "1"}});
    const ModVersion one{"1", "A", files, EmptyRecordList<ModRequirement>(), std::nullopt};
    const ModVersion same{"1", "A", files, EmptyRecordList<ModRequirement>(), std::nullopt};
    const ModVersion copied_files{"1", "A", MakeRecordMap({{"A/a.rb", "1"}}), EmptyRecordList<ModRequirement>(),
                                  std::nullopt};
    EXPECT_EQ(one, same);
    EXPECT_EQ(std::hash<ModVersion>{}(one), std::hash<ModVersion>{}(same));
    // The map has the same content but was made separately, which is enough to make the records
    // differ.
    EXPECT_NE(one, copied_files);
    EXPECT_NE(one, (ModVersion{"1", "a", files, EmptyRecordList<ModRequirement>(), std::nullopt}));

    const ModState state{std::string(ModStatus::Current), one, false};
    // The nested versions are two separate objects, so this holds only because they are compared
    // by value.
    EXPECT_EQ(state, (ModState{"current", same, false}));
    EXPECT_NE(state, (ModState{"current", std::nullopt, false}));
    EXPECT_NE(state, (ModState{"current", one, true}));
    EXPECT_EQ(std::hash<ModState>{}(state), std::hash<ModState>{}(ModState{"current", same, false}));
}

TEST(CatalogRecords, TextFormsNameFieldsAndComputedProperties) {
    const BrowsedMod browsed = Browsed("site:t", "T", "T", "Data");
    const std::string text = browsed.ToString();
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(text.rfind("BrowsedMod { Id = site:t, Name = T, ", 0), 0u) << text;
    EXPECT_NE(text.find("Install = CatalogMod { Key = , "), std::string::npos) << text;
    // Computed properties follow the stored fields, and the closing brace pins them to the end of
    // the text.
    EXPECT_NE(text.find(", Latest = 1.2, ByHand = true }"), std::string::npos) << text;

    const InstalledMod installed{"T", browsed, "1.2", EmptyRecordList<ModRequirement>(), std::nullopt, true};
    const std::string installed_text = installed.ToString();
    EXPECT_NE(installed_text.find(", Update = true, Place = Patch, Title = T, Keys = [t] }"), std::string::npos)
        << installed_text;
    EXPECT_EQ((ModState{"available", std::nullopt, false}).ToString(),
              "ModState { Status = available, Installed = none, Repair = false }");
}

}  // namespace
}  // namespace qw
