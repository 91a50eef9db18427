/*
 * Tests how the text of a mod list becomes records for one platform, without any server. Small
 * builders make a valid list as JSON, and the tests change single values in it before handing it
 * to Parse or ReadList. They fix the order of versions, the choice of package, and which odd
 * values fall back to a default and which make the whole list unreadable. The last test covers how
 * the records compare and how a changed copy is made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mods/site/SiteFeed.h"

namespace qw::test {
namespace {

using nlohmann::json;
using Files = std::map<std::string, std::string>;

// The first hash starts with capitals, so that reading has something to lower: for "pc" the value
// "AApc" must come out as "aapc". The name is part of both paths, which shows whose package the
// files came from.
json FilesOf(const std::string& name) {
    return json::array(
        {{{"path", name + ".rb"}, {"sha256", "AA" + name}}, {{"path", "Data/" + name}, {"sha256", "bb"}}});
}

json PackageFor(const std::string& platform) {
    return {{"platform", platform},
            {"name", platform + ".zip"},
            {"size", 1234},
            {"sha256", "ABCDEF"},
            {"url", "https://cdn.example/" + platform + ".zip"},
            {"files", FilesOf(platform)}};
}

// Both platforms have a package, so the same list can be read for "pc" and for "android".
json Version(const std::string& version, const std::string& uploaded) {
    return {{"version", version},
            {"changelog", "* " + version},
            {"uploadedAt", uploaded},
            {"packages", json::array({PackageFor("pc"), PackageFor("android")})}};
}

json Mod(const std::string& slug, json versions) {
    return {{"slug", slug}, {"name", "The " + slug}, {"versions", std::move(versions)}};
}

std::string ListOf(json mods) {
    return json{{"mods", std::move(mods)}}.dump();
}

// A list of one mod with one version, changed by `change` first.
std::string OneVersion(const std::function<void(json& version)>& change) {
    json version = Version("1.0", "2024-05-01T12:00:00Z");
    change(version);
    return ListOf(json::array({Mod("m", json::array({version}))}));
}

// The result points into the list, so the caller must keep the RecordList in a variable while
// using it. An empty list makes at() throw.
const SiteVersion& OnlyVersion(const RecordList<SiteMod>& mods) {
    return mods->at(0).versions->at(0);
}

TEST(SiteFeedListTest, AModIsReadWithItsVersionsNewestFirst) {
    // Sorting goes by instant, not by text: 1.0 at 12:00+02:00 is 10:00Z, and 1.1 and 1.1b are
    // both 11:00Z. The array order differs from the sorted order, so a list left unsorted would
    // fail.
    json mod =
        Mod("tidy-ui",
            json::array({Version("1.0", "2024-05-01T12:00:00+02:00"), Version("1.1", "2024-05-01T11:00:00Z"),
                         Version("1.1b", "2024-05-01T13:00:00+02:00"), Version("0.9", "2024-04-01")}));
    mod["summary"] = "Tidies";
    // The blanks around the author must survive, while the tag is trimmed and capitalised to
    // "Framework".
    mod["author"] = " Ann ";
    mod["page"] = "not checked here";
    mod["tag"] = " framework ";
    // Index 0 is version 1.0 in the JSON. After sorting it is at index 2, where the checks below
    // look for it.
    mod["versions"][0]["requires"] = json::array({{{"slug", "core"}, {"minVersion", "2"}}});
    mod["versions"][0]["saveSafety"] = "add-only";
    const RecordList<SiteMod> mods = SiteFeed::Parse(ListOf(json::array({mod})), "pc");
    ASSERT_EQ(mods->size(), 1u);
    const SiteMod& read = mods->at(0);
    EXPECT_EQ(read.slug, "tidy-ui");
    EXPECT_EQ(read.name, "The tidy-ui");
    EXPECT_EQ(read.summary, "Tidies");
    EXPECT_EQ(read.author, " Ann ");
    EXPECT_EQ(read.page, "not checked here");
    EXPECT_EQ(read.tag, "Framework");
    EXPECT_EQ(read.thumbnail, std::nullopt);

    std::vector<std::string> order;
    for (const SiteVersion& version : *read.versions) {
        order.push_back(version.version);
    }
    // 1.1 and 1.1b are the same instant and keep their array order; 12:00+02:00 is before 11:00Z.
    EXPECT_EQ(order, (std::vector<std::string>{"1.1", "1.1b", "1.0", "0.9"}));
    // The mod's update time is that of its first version after sorting. The offset shows that 1.1
    // was taken: 1.1b is the same instant but was given as 13:00+02:00.
    EXPECT_EQ(read.meta.updated_at->ToString(), "2024-05-01T11:00:00+00:00");
    // Both platforms are listed although the list was read for "pc" alone.
    EXPECT_EQ(*read.meta.platforms, (std::vector<std::string>{"pc", "android"}));

    const SiteVersion& first = read.versions->at(2);
    EXPECT_EQ(first.changelog, "* 1.0");
    // The time keeps the offset it was given with; only the sorting compares instants.
    EXPECT_EQ(first.uploaded_at.ToString(), "2024-05-01T12:00:00+02:00");
    // The hash "ABCDEF" comes out in lower case, like those of the files.
    EXPECT_EQ(first.package, (SitePackage{"pc.zip", 1234, "abcdef", "https://cdn.example/pc.zip"}));
    EXPECT_EQ(*first.files, (Files{{"pc.rb", "aapc"}, {"Data/pc", "bb"}}));
    EXPECT_EQ(*first.requirements, (std::vector<ModRequirement>{{"core", "2"}}));
    EXPECT_EQ(first.notes.save_safety, "add-only");

    // Reading the same text for the other platform changes the package and its files but not the
    // order, so index 2 is again 1.0.
    const RecordList<SiteMod> on_android = SiteFeed::Parse(ListOf(json::array({mod})), "android");
    const SiteVersion& android = on_android->at(0).versions->at(2);
    EXPECT_EQ(android.package->name, "android.zip");
    EXPECT_EQ(*android.files, (Files{{"android.rb", "aaandroid"}, {"Data/android", "bb"}}));
}

struct FailCase {
    const char* name;
    std::string list;
    const char* platform;
};

// Every case goes through ReadList, which must report the failure as a SiteFeedException with the
// Unreadable text, whatever the cause was.
TEST(SiteFeedListTest, OneBadValueMakesTheWholeListUnreadable) {
    auto without = [](const char* key) { return OneVersion([key](json& v) { v.erase(key); }); };
    auto with = [](const char* key, json value) {
        return OneVersion([key, value](json& v) { v[key] = value; });
    };
    // Changes the packages of both platforms, so the chosen one is affected whichever platform the
    // case reads for.
    auto in_package = [](const char* key, json value) {
        return OneVersion([key, value](json& v) {
            for (json& package : v["packages"]) {
                // Null removes the key for "files" only. For "size" a real null is written, which
                // fails, whereas a missing size gives 0.
                if (value.is_null() && key == std::string("files")) {
                    package.erase(key);
                } else {
                    package[key] = value;
                }
            }
        });
    };
    // In the old form the version holds a single package object, with the files beside it instead
    // of inside an array of packages.
    json old_form = Version("1.0", "2024-05-01");
    old_form.erase("packages");
    old_form["package"] = PackageFor("pc");
    old_form["files"] = FilesOf("pc");
    // Each call changes its own copy, so one case cannot spoil the form for the next.
    auto old = [&old_form](const std::function<void(json&)>& change) {
        json version = old_form;
        change(version);
        return ListOf(json::array({Mod("m", json::array({version}))}));
    };
    // An ignored key nested 65 deep in all.
    auto nested = [](int levels) {
        // The root object is one level and the arrays are the others: nested(65) has 64 brackets
        // inside the object and fails, nested(64) has 63 and is read.
        return "{\"mods\":[],\"x\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // The platform matters in some cases. A version with neither form of package fails for "pc",
    // but for "android" it is read as a version without a package.
    const std::vector<FailCase> cases = {
        {"empty", "", "pc"},
        {"no JSON", "mods", "pc"},
        {"trailing comma", "{\"mods\":[],}", "pc"},
        {"root array", "[]", "pc"},
        {"no mods", "{\"mod\":[]}", "pc"},
        {"mods an object", "{\"mods\":{}}", "pc"},
        {"mods holds a string", "{\"mods\":[\"m\"]}", "android"},
        {"mod without versions", "{\"mods\":[{\"slug\":\"m\"}]}", "pc"},
        {"versions an object", "{\"mods\":[{\"versions\":{}}]}", "pc"},
        {"versions holds null", "{\"mods\":[{\"versions\":[null]}]}", "android"},
        {"no upload time", without("uploadedAt"), "android"},
        {"empty upload time", with("uploadedAt", ""), "pc"},
        {"upload time with blanks", with("uploadedAt", " 2024-05-01"), "pc"},
        {"upload time not a date", with("uploadedAt", "May 1st"), "pc"},
        {"upload time a number", with("uploadedAt", 20240501), "pc"},
        {"chosen package without files", in_package("files", nullptr), "android"},
        {"files an object", in_package("files", json::object()), "pc"},
        {"files holds a string", in_package("files", json::array({"a.rb"})), "pc"},
        {"size a string", in_package("size", "12"), "pc"},
        {"size null", in_package("size", nullptr), "android"},
        {"size true", in_package("size", true), "pc"},
        {"hotkey key a string", with("hotkeys", json::array({{{"name", "Open"}, {"key", "F5"}}})), "android"},
        {"hotkey key null", with("hotkeys", json::array({{{"name", "Open"}, {"key", nullptr}}})), "pc"},
        {"old form without files", old([](json& v) { v.erase("files"); }), "pc"},
        {"old form without package", old([](json& v) { v.erase("package"); }), "pc"},
        {"old form files a string", old([](json& v) { v["files"] = "x"; }), "pc"},
        {"no package form on pc", without("packages"), "pc"},
        {"nested 65 deep", nested(65), "pc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SiteFeed::ReadList(c.list, c.platform);
            ADD_FAILURE() << "the list was read";
        } catch (const SiteFeedException& failure) {
            EXPECT_EQ(std::string(failure.what()), SiteFeed::Unreadable);
        }
    }
    // Unchanged, the lists read.
    EXPECT_TRUE(SiteFeed::ReadList(nested(64), "pc")->empty());
    EXPECT_EQ(SiteFeed::ReadList(OneVersion([](json&) {}), "pc")->size(), 1u);
    EXPECT_EQ(SiteFeed::ReadList(old([](json&) {}), "pc")->size(), 1u);
}

TEST(SiteFeedListTest, MissingAndOddValuesGiveTheirDefaults) {
    // A slug that is a number and a tag that is not recognised give empty strings, unlike a wrong
    // size or upload time, which fails the list. The package needs its files array even when that
    // is empty.
    const RecordList<SiteMod> bare =
        SiteFeed::Parse(R"({"mods": [{"slug": 5, "tag": "Gadget", "versions": [{"uploadedAt": "2024-05-01",
            "packages": [{"platform": "pc", "files": []}]}]}]})",
                        "pc");
    const SiteMod& mod = bare->at(0);
    EXPECT_EQ(mod.slug, "");
    EXPECT_EQ(mod.name, "");
    EXPECT_EQ(mod.tag, "");
    EXPECT_EQ(mod.meta.downloads, 0);
    const SiteVersion& version = OnlyVersion(bare);
    EXPECT_EQ(version.version, "");
    EXPECT_EQ(version.package, (SitePackage{"", 0, "", ""}));
    EXPECT_TRUE(version.files->empty());
    EXPECT_TRUE(version.requirements->empty());
    EXPECT_EQ(version.notes, VersionNotes::None());

    // A mod whose versions array is empty is dropped without a failure, and unknown keys such as
    // "extra" are ignored. A missing versions key would fail the whole list.
    EXPECT_TRUE(SiteFeed::Parse(R"({"mods": [{"versions": []}], "extra": 1})", "pc")->empty());
    EXPECT_TRUE(SiteFeed::Parse(R"({"mods": []})", "android")->empty());
    const RecordList<SiteMod> kept =
        SiteFeed::Parse(ListOf(json::array({Mod("gone", json::array()),
                                            Mod("kept", json::array({Version("1", "2024-05-01")}))})),
                        "pc");
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->at(0).slug, "kept");
}

// The size is kept as text because the way a number is written matters here: 1.0 and 1e2 are whole
// numbers, yet they count as 0 for not being integer literals.
struct SizeCase {
    const char* literal;
    std::int64_t size;
};

TEST(SiteFeedListTest, APackageSizeIsAnIntegerLiteralWithin64Bits) {
    // The limits are those of a signed 64-bit integer. 9223372036854775807 is kept, and one more
    // gives 0 instead of wrapping round. The smallest value is written as a subtraction because
    // its digits without the sign do not fit in a long long.
    const std::vector<SizeCase> cases = {
        {"0", 0},
        {"2147483648", 2147483648LL},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", 0},
        {"18446744073709551616", 0},
        {"-1", -1},
        {"-9223372036854775808", -9223372036854775807LL - 1},
        {"1.5", 0},
        {"1.0", 0},
        {"1e2", 0},
        {"-0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        // The literal is put into the text directly, since building the list with the JSON library
        // could write the number differently.
        const std::string list = std::string(R"({"mods": [{"versions": [{"uploadedAt": "2024-05-01",
            "packages": [{"platform": "pc", "size": )") +
                                 c.literal + R"(, "files": []}]}]}]})";
        const RecordList<SiteMod> mods = SiteFeed::Parse(list, "pc");
        EXPECT_EQ(OnlyVersion(mods).package->size, c.size);
    }
    const std::string no_size = R"({"mods": [{"versions": [{"uploadedAt": "2024-05-01",
        "packages": [{"platform": "pc", "files": []}]}]}]})";
    const RecordList<SiteMod> mods = SiteFeed::Parse(no_size, "pc");
    EXPECT_EQ(OnlyVersion(mods).package->size, 0);
}

struct PackageCase {
    const char* name;
    std::function<void(json&)> change;
    const char* platform;
    // Without a value the case expects a version that is still in the list but has no package.
    std::optional<std::string> package;  // the chosen package's name
    Files files;
};

TEST(SiteFeedListTest, ThePackageOfThePlatformIsChosen) {
    // Replaces the whole packages array. The list is captured by value because the returned
    // function runs later, after the argument is gone.
    auto packages = [](json list) { return [list](json& v) { v["packages"] = list; }; };
    auto named = [](std::string platform, std::string name) {
        json package = PackageFor(platform);
        package["name"] = name;
        return package;
    };
    // Here the files stand only beside the package. They hold one path twice and a second path
    // that differs in capitals alone.
    auto old_form = [](json& v) {
        v.erase("packages");
        v["package"] = PackageFor("pc");
        v["package"].erase("files");
        v["package"]["name"] = "old.zip";
        v["files"] = json::array({{{"path", "Old.rb"}, {"sha256", "CC"}},
                                  {{"path", "old.rb"}, {"sha256", "dd"}},
                                  {{"path", "Old.rb"}, {"sha256", "EE"}}});
    };
    // The later entry for the same path wins, so "Old.rb" has "ee" and not "cc". Paths are
    // case-sensitive, so "old.rb" stays a file of its own.
    const Files old_files = {{"Old.rb", "ee"}, {"old.rb", "dd"}};
    // A platform must match exactly, so " pc" and "PC" choose nothing. Any array of packages, even
    // an empty one, rules out the old form.
    const std::vector<PackageCase> cases = {
        {"second entry for pc",
         packages(json::array({named("android", "a"), named("pc", "p")})),
         "pc",
         "p",
         {{"pc.rb", "aapc"}, {"Data/pc", "bb"}}},
        {"the first of two",
         packages(json::array({named("pc", "first"), named("pc", "second")})),
         "pc",
         "first",
         {{"pc.rb", "aapc"}, {"Data/pc", "bb"}}},
        {"blank before pc", packages(json::array({named(" pc", "blank")})), "pc", std::nullopt, {}},
        {"capitals", packages(json::array({named("PC", "caps")})), "pc", std::nullopt, {}},
        {"entries no object skipped",
         packages(json::array({"pc", 3, named("android", "a")})),
         "android",
         "a",
         {{"android.rb", "aaandroid"}, {"Data/android", "bb"}}},
        {"none for android", packages(json::array({named("pc", "p")})), "android", std::nullopt, {}},
        {"an empty array is the current form", packages(json::array()), "pc", std::nullopt, {}},
        {"old form on pc", old_form, "pc", "old.zip", old_files},
        {"old form on android", old_form, "android", std::nullopt, {}},
        {"packages no array: old form",
         [&](json& v) {
             // Both forms are present, but packages is an object and not an array, so the old form
             // is used.
             old_form(v);
             v["packages"] = PackageFor("pc");
         },
         "pc", "old.zip", old_files},
        {"old package no object: files unread",
         [](json& v) {
             // The files value 5 would fail the list if it were read. As the package is no object,
             // it is never looked at.
             v.erase("packages");
             v["package"] = "pc.zip";
             v["files"] = 5;
         },
         "pc",
         std::nullopt,
         {}},
        {"android without the old keys", [](json& v) { v.erase("packages"); }, "android", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordList<SiteMod> mods = SiteFeed::ReadList(OneVersion(c.change), c.platform);
        const SiteVersion& version = OnlyVersion(mods);
        // Compared as optionals, so that a version without a package gives a plain mismatch or
        // match and is never dereferenced.
        EXPECT_EQ(version.package ? std::optional<std::string>(version.package->name) : std::nullopt,
                  c.package);
        // The files list exists even when no package was chosen; it is then empty.
        EXPECT_EQ(*version.files, c.files);
    }
}

TEST(SiteFeedListTest, RecordsCompareTheirListsByIdentity) {
    const std::string list = ListOf(
        json::array({Mod("m", json::array({Version("2", "2024-06-01"), Version("1", "2024-05-01")}))}));
    // Parsing the same text twice gives records with the same content but separate lists. They
    // print alike and yet are unequal, because a list field is equal only to the very same list.
    const RecordList<SiteMod> once = SiteFeed::Parse(list, "pc");
    const RecordList<SiteMod> again = SiteFeed::Parse(list, "pc");
    const SiteMod& mod = once->at(0);
    EXPECT_EQ(mod, mod);
    EXPECT_EQ(mod.ToString(), again->at(0).ToString());
    EXPECT_NE(mod, again->at(0));
    EXPECT_NE(mod.versions->at(0), again->at(0).versions->at(0));
    // Dereferencing compares the contents, which are the same.
    EXPECT_EQ(*mod.versions->at(0).files, *again->at(0).versions->at(0).files);

    // A copy that changes one field: the mod pinned to its older version keeps everything else.
    const SiteMod pinned = mod.With([&](SiteMod& copy) {
        // The new list holds the same two versions in reverse order, so index 0 is now the older
        // one.
        copy.versions = MakeRecordList(std::vector<SiteVersion>{mod.versions->at(1), mod.versions->at(0)});
    });
    EXPECT_EQ(pinned.versions->at(0).version, "1");
    EXPECT_EQ(pinned.meta, mod.meta);
    // Putting the original list back makes the record equal again, which shows that With left the
    // other fields, lists included, as they were.
    EXPECT_EQ(pinned.With([&](SiteMod& copy) { copy.versions = mod.versions; }), mod);
    // With changes only the copy it returns; the package inside the mod is const and keeps its
    // size.
    EXPECT_EQ(mod.versions->at(0).package->With([](SitePackage& p) { p.size = 1; }).size, 1);
    EXPECT_EQ(std::hash<SiteMod>{}(mod), std::hash<SiteMod>{}(mod));
}

}  // namespace
}  // namespace qw::test
