/*
 * Checks how a mod's required mods are read from JSON and how names are reduced to a key for
 * matching. KeyOf folds case and separators away, while the records themselves keep their texts
 * and compare with case. Reading skips entries it cannot use and does not fail the whole list.
 */
#include "mods/records/ModRequirement.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qw::test {
namespace {

TEST(ModRequirementTest, KeyOfIsOneKeyForNamesSlugsAndFolders) {
    // Blanks, "-" and "_" go, but a tab and a no-break space stay. Only one ".rb" is cut from the
    // end, in any case, so "x.rb.rb" keeps one and ".rb" leaves nothing. Letters outside ASCII are
    // lowered too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"My-Mod_Name.rb", "mymodname"},
        {"mymodname", "mymodname"},
        {"Some Mod.RB", "somemod"},
        {".rb", ""},
        {"rb", "rb"},
        {"a.Rb", "a"},
        {"x.rb.rb", "x.rb"},
        {"tab\tstays", "tab\tstays"},
        {"no\u00A0break", "no\u00A0break"},
        {"ÄPFEL-Mod", "äpfelmod"},
        {"ΣΟΦΙΑ", "σοφια"},
        {"", ""},
        {"rb.rb", "rb"},
        {"Mod.rbx", "mod.rbx"},
    };
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ModRequirement::KeyOf(name), key);
    }
}

struct ReadCase {
    const char* name;
    const char* version;
    std::vector<ModRequirement> requirements;
};

TEST(ModRequirementTest, ReadTakesTheObjectsOfRequiresWithASlug) {
    // A slug must be a text that is not blank, or its entry is dropped. A minVersion that is
    // missing or no text gives an empty version and keeps the entry.
    const std::vector<ReadCase> cases = {
        {"none", R"({})", {}},
        {"an object", R"({"requires": {"slug": "a"}})", {}},
        {"a string", R"({"requires": "a"})", {}},
        {"null", R"({"requires": null})", {}},
        {"in order, trimmed, duplicates kept",
         R"({"requires": [{"slug": " core ", "minVersion": " 1.2 "}, {"slug": "ui"}, {"slug": "core"}]})",
         {{"core", "1.2"}, {"ui", ""}, {"core", ""}}},
        {"entries that are no object or have no slug",
         R"({"requires": ["core", 3, null, {"minVersion": "1"}, {"slug": 5}, {"slug": "  "}, {"slug": "x", "minVersion": 2}]})",
         {{"x", ""}}},
        {"last of a repeated key", R"({"requires": [{"slug": "a", "slug": "b"}]})", {{"b", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordList<ModRequirement> read = ModRequirement::Read(nlohmann::json::parse(c.version));
        // Even with nothing to read the result is an empty list, not null; the check stops the
        // test before the pointer is used.
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, c.requirements);
    }
}

TEST(ModRequirementTest, RequirementsCompareByTheirTextsWithCase) {
    EXPECT_EQ((ModRequirement{"core", "1.0"}), (ModRequirement{"core", "1.0"}));
    // Case counts here, although KeyOf would give both names the same key.
    EXPECT_NE((ModRequirement{"core", "1.0"}), (ModRequirement{"Core", "1.0"}));
    EXPECT_NE((ModRequirement{"core", "1.0"}), (ModRequirement{"core", ""}));
    EXPECT_EQ(std::hash<ModRequirement>{}({"core", "1.0"}), std::hash<ModRequirement>{}({"core", "1.0"}));
    EXPECT_EQ((ModRequirement{"core", "1.0"}).ToString(), "ModRequirement { Name = core, Version = 1.0 }");
    EXPECT_EQ(ModRequirement::TextOf(nlohmann::json::parse(R"({"a": " x "})"), "a"), "x");
    // A value that is no text reads as empty, the same as a blank one.
    EXPECT_EQ(ModRequirement::TextOf(nlohmann::json::parse(R"({"a": 1})"), "a"), "");
}

}  // namespace
}  // namespace qw::test
