/*
 * Checks how the website's mod list becomes the list the mod browser offers. The tests follow the
 * data upward: version texts are parsed and compared, the listed files of one version are read
 * into install paths with a possible refusal, and whole mods are then merged into BrowsedMod
 * records. Small builders make the site records, in which a version without a package stands for
 * one that cannot be installed here. Merge also explains itself in the log, so the fixture tests
 * check which lines appear and which omissions stay silent.
 */
#include "mods/site/catalogue/ModMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "support/GameFolderFixture.h"

namespace qw {
namespace {

using test::GameLog;
using test::TempTree;
using Files = std::map<std::string, std::string>;
using Texts = std::vector<std::string>;

// Differs from the package hash of b's set in Version, so mixing up the two kinds of hash would
// show.
const std::string kHash(64, 'a');

// Without a package name the version gets neither package nor files. With one, the file map is set
// even when it is empty, which is how the cases build a package that lists no files.
SiteVersion Version(std::string version, std::optional<std::string> package, Files files = {},
                    std::string changelog = "") {
    SiteVersion made;
    made.version = std::move(version);
    made.changelog = std::move(changelog);
    if (package) {
        made.package = SitePackage{*package, 1234, std::string(64, 'b'), "https://site.test/get/" + *package};
        made.files = MakeRecordMap(std::move(files));
    }
    return made;
}

SiteMod Mod(std::string slug, std::vector<SiteVersion> versions) {
    SiteMod made;
    made.slug = std::move(slug);
    // Reads made.slug because the parameter has already been moved from.
    made.name = "Name of " + made.slug;
    made.author = "Author";
    made.page = "https://site.test/mods/" + made.slug;
    made.summary = "Summary";
    made.tag = "Regular";
    made.versions = MakeRecordList(std::move(versions));
    return made;
}

RecordList<SiteMod> List(std::vector<SiteMod> mods) {
    return MakeRecordList(std::move(mods));
}

// Keeps the order of the merged list, so comparing the ids also checks the order of the mods.
Texts Ids(const RecordList<BrowsedMod>& mods) {
    Texts ids;
    for (const BrowsedMod& mod : *mods) {
        ids.push_back(mod.id);
    }
    return ids;
}

// Leading white space and a single v or V are skipped, then runs of digits joined by single dots
// are read until something else comes. So \"1.2-beta\" gives 1 and 2, \"1..2\" stops after 1, and
// \"vv1\" and \"v 1\" give nothing. No input is an error: a text without a leading number gives an
// empty list.
TEST(ModMergeVersions, NumbersOfVersionTexts) {
    struct Case {
        const char* text;
        std::vector<std::int32_t> numbers;
    };
    // Numbers too large for 32 bits are held at INT_MAX instead of wrapping: 2147483648 becomes
    // 2147483647. A digit from another script also counts as INT_MAX.
    for (const Case& c : std::vector<Case>{
             {"V1.2.3", {1, 2, 3}},
             {"  V2", {2}},
             {"\xC2\x85v3", {3}},  // U+0085 is white space
             {"\xE1\xA0\x8Ev3", {}},  // U+180E is not
             {"1.2-beta", {1, 2}},
             {"1..2", {1}},
             {"1.2.", {1, 2}},
             {"beta", {}},
             {"", {}},
             {"vv1", {}},
             {"v 1", {}},
             {"007.010", {7, 10}},
             {"2147483647.1", {INT_MAX, 1}},
             {"2147483648", {INT_MAX}},
             {"99999999999", {INT_MAX}},
             {"1.\xD9\xA3", {1, INT_MAX}},  // Arabic-Indic three: a digit, but not one of 0 to 9
         }) {
        EXPECT_EQ(ModMerge::VersionNumbers(c.text), c.numbers) << c.text;
    }
}

// Numbers are compared from left to right as integers, so 1.10 is above 1.9, and missing trailing
// numbers count as zero, so 1.0.0 equals 1. A text with no numbers at all is the exception: it
// ranks below \"0\" and equals another such text.
TEST(ModMergeVersions, OrderOfVersionTexts) {
    struct Case {
        const char* one;
        const char* other;
        int order;
    };
    for (const Case& c : std::vector<Case>{{"1.0", "1", 0},
                                           {"1.0.0", "1", 0},
                                           {"1.10", "1.9", 1},
                                           {"V2", "1.99", 1},
                                           {"", "0", -1},
                                           {"beta", "", 0},
                                           {"1.2-beta", "1.2", 0},
                                           {"1.2.1", "1.2", 1},
                                           {"99999999999", "2147483646", 1}}) {
        EXPECT_EQ(ModMerge::CompareVersions(c.one, c.other), c.order) << c.one << " against " << c.other;
        // Swapping the sides must flip the sign exactly, which an ordering used for sorting
        // depends on.
        EXPECT_EQ(ModMerge::CompareVersions(c.other, c.one), -c.order) << c.other << " against " << c.one;
    }
}

// The pointer form takes null for an empty array, so null equals empty and ranks below an array
// that holds a single zero.
TEST(ModMergeVersions, AnAbsentArrayCountsAsEmpty) {
    const ModMerge::VersionComparer& comparer = ModMerge::VersionComparer::Instance;
    const std::vector<std::int32_t> empty;
    const std::vector<std::int32_t> zero{0};
    EXPECT_EQ(comparer.Compare(nullptr, nullptr), 0);
    EXPECT_EQ(comparer.Compare(nullptr, &empty), 0);
    EXPECT_EQ(comparer.Compare(&zero, nullptr), 1);
    EXPECT_EQ(comparer.Compare(nullptr, &zero), -1);
    EXPECT_EQ(comparer.Compare(zero, std::vector<std::int32_t>{0, 0}), 0);
}

// The text holds 400001 numbers. Both a full result and an empty one are accepted; what must not
// happen is a crash or a list cut short, which would pass for a different version.
TEST(ModMergeVersions, AVeryLongRunOfNumbersHasNoNumbers) {
    std::string text = "1";
    for (int i = 0; i < 400000; ++i) {
        text += ".1";
    }
    const std::vector<std::int32_t> numbers = ModMerge::VersionNumbers(text);
    EXPECT_TRUE(numbers.empty() || numbers.size() == 400001u);
}

// FilesOf turns the paths a package lists into paths below Patch. The files are filled in even
// when there is a refusal, so a caller has to look at the refusal before using them.
TEST(ModMergeFiles, ReadingsOfListedFiles) {
    struct Case {
        const char* name;
        const char* slug;
        Files listed;
        // True for the newest version, the only one held to the rule that a package gives the
        // loader one mod.
        bool latest;
        Files files;
        // Listed files that are dropped without refusing the version.
        Texts outside;
        std::optional<std::string> refusal;
    };
    // Once a listed path starts with Patch, in any case, that prefix is cut and paths without it
    // go to outside; if none does, the paths stay as listed. Backslashes become slashes, so
    // Foo/a.rb and Foo\\a.rb meet in one key. The slash sorts first in the map, so the backslash
    // entry comes later and its hash 2 wins. A script at the top or anywhere in a folder gives a
    // row named after that script or top folder, while images give none: A/x.png with Z/Sub/z.rb
    // yields only Z, which is refused because the slug is foo.
    const std::vector<Case> cases = {
        {"StrippingKeepsPatchPaths", "foo", {{"Patch/Foo/a.rb", "1"}, {"Foo/b.rb", "2"}}, true,
         {{"Foo/a.rb", "1"}}, {"Foo/b.rb"}, std::nullopt},
        {"BackslashesAndAnyCase", "foo", {{"pAtCh\\Foo\\a.rb", "1"}, {"Patch/Foo/x.png", "2"}}, true,
         {{"Foo/a.rb", "1"}, {"Foo/x.png", "2"}}, {}, std::nullopt},
        {"LaterSamePathReplaces", "foo", {{"Foo/a.rb", "1"}, {"Foo\\a.rb", "2"}}, true, {{"Foo/a.rb", "2"}}, {},
         std::nullopt},
        {"FrameworkKeepsItsOwn", "quillwork",
         {{"!Quillwork.rb", "1"}, {"Quillwork/x.rb", "2"}, {"Other/y.rb", "3"}}, true,
         {{"!Quillwork.rb", "1"}, {"Quillwork/x.rb", "2"}}, {"Other/y.rb"}, std::nullopt},
        {"OthersMayNotShipTheFramework", "foo", {{"Foo.rb", "1"}, {"Quillwork/x.rb", "2"}}, true,
         {{"Foo.rb", "1"}, {"Quillwork/x.rb", "2"}}, {},
         "the file Quillwork/x.rb is the Quillwork's, which only the framework itself ships"},
        {"TheLoaderIsRefused", "foo", {{"Patch\\Patch.rb", "1"}}, false, {{"Patch.rb", "1"}}, {},
         "the file Patch\\Patch.rb is the game's loader, which no mod may replace"},
        {"PathsLeavingPatchAreRefused", "foo", {{"Foo/../../x.rb", "1"}}, false, {{"Foo/../../x.rb", "1"}}, {},
         "the file Foo/../../x.rb would land outside the Patch folder"},
        {"TwoRowsInTheNewest", "foo", {{"A.rb", "1"}, {"B/b.rb", "2"}}, true, {{"A.rb", "1"}, {"B/b.rb", "2"}},
         {}, "a package must be one mod, and this one gives the loader A and B"},
        {"TwoRowsInAnOlderVersion", "foo", {{"A.rb", "1"}, {"B/b.rb", "2"}}, false,
         {{"A.rb", "1"}, {"B/b.rb", "2"}}, {}, std::nullopt},
        {"OneRowThatIsNotTheName", "foo", {{"A/x.png", "1"}, {"Z/Sub/z.rb", "2"}}, true,
         {{"A/x.png", "1"}, {"Z/Sub/z.rb", "2"}}, {}, "a package must be one mod, and this one gives the loader Z"},
        {"OneRowOfAnyCase", "foo", {{"foo/a.rb", "1"}, {"Foo.rb", "2"}}, true, {{"foo/a.rb", "1"}, {"Foo.rb", "2"}},
         {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const ModMerge::Reading reading = ModMerge::FilesOf(c.slug, c.listed, c.latest);
        EXPECT_EQ(reading.files, c.files) << c.name;
        EXPECT_EQ(reading.outside, c.outside) << c.name;
        EXPECT_EQ(reading.refusal, c.refusal) << c.name;
    }
}

class ModMergeTest : public testing::Test {
protected:
    // Merges one mod and gives the ids offered and the lines logged meanwhile.
    std::pair<Texts, Texts> MergeOne(const std::string& name, const SiteMod& mod) {
        // The log grows through all cases of a test, so a marker line is written first to tell
        // this case's lines from earlier ones.
        const std::string marker = "case: " + name;
        Log::Write(marker);
        const Texts ids = Ids(ModMerge::Merge(List({mod})));
        const Texts lines = log_.Lines();
        // Searches from the end for the marker. The base of a reverse iterator points one past the
        // element found, so the range starts at the first line after the marker and is empty when
        // the merge logged nothing.
        const auto start = std::find(lines.rbegin(), lines.rend(), marker).base();
        return {ids, Texts(start, lines.end())};
    }

    TempTree tree_;
    GameLog log_{tree_};
};

// A mod can be left out with a reason, offered with some files dropped, or, when no version has a
// package here, passed over without a line.
TEST_F(ModMergeTest, MergeCasesAndTheirLogLines) {
    struct Case {
        const char* name;
        SiteMod mod;
        Texts ids;
        Texts logged;
    };
    // A package must be a zip, with its ending in any case, or a script that lists exactly one
    // file. Age matters for some rules: outside files are logged only for the newest version, and
    // two rows are accepted in an older one. The loader rule has no such leniency, so Patch.rb in
    // version 1 removes the whole mod although version 2 is fine.
    const std::vector<Case> cases = {
        {"ZipAnyCase", Mod("zip", {Version("1", "Mod.ZIP", {{"Zip/a.rb", kHash}})}), {"site:zip"}, {}},
        {"SingleScript", Mod("one", {Version("1", "one.rb", {{"One.rb", kHash}})}), {"site:one"}, {}},
        {"ScriptWithTwoFiles", Mod("two", {Version("1", "mod.rb", {{"Two.rb", kHash}, {"Two/x.png", kHash}})}),
         {},
         {"mod browser leaves out site:two: its package mod.rb is neither a zip nor a single script"}},
        {"ScriptWithNoFile", Mod("none", {Version("1", "mod.rb")}), {},
         {"mod browser leaves out site:none: its package mod.rb is neither a zip nor a single script"}},
        {"ZipWithNoFiles", Mod("empty", {Version("1", "empty.zip")}), {},
         {"mod browser leaves out site:empty: it has no files"}},
        {"NoPackageHere", Mod("far", {Version("1", std::nullopt)}), {}, {}},
        {"OutsideFilesOfTheNewest",
         Mod("foo", {Version("1", "foo.zip", {{"Patch/Foo/a.rb", kHash}, {"Foo/b.rb", kHash}})}),
         {"site:foo"},
         {"mod browser leaves Foo/b.rb of site:foo out: they lie outside its Patch folder"}},
        {"OutsideFilesOfAnOlderVersionAreDroppedQuietly",
         Mod("old", {Version("2", "old.zip", {{"Old/a.rb", kHash}}),
                     Version("1", "old.zip", {{"Patch/Old/a.rb", kHash}, {"Old/b.rb", kHash}})}),
         {"site:old"},
         {}},
        {"Framework",
         Mod("quillwork", {Version("1", "quillwork.zip", {{"!Quillwork.rb", kHash},
                                                          {"Quillwork/x.rb", kHash},
                                                          {"Other/y.rb", kHash}})}),
         {"site:quillwork"},
         {"mod browser leaves Other/y.rb of site:quillwork out: the framework's package installs only "
          "!Quillwork.rb and the folder Quillwork"}},
        {"TwoRowsInTheNewest", Mod("rows", {Version("1", "rows.zip", {{"A.rb", kHash}, {"B/b.rb", kHash}})}), {},
         {"mod browser leaves out site:rows: a package must be one mod, and this one gives the loader A and B"}},
        {"TwoRowsInAnOlderVersion",
         Mod("older", {Version("2", "older.zip", {{"Older/a.rb", kHash}}),
                       Version("1", "older.zip", {{"A.rb", kHash}, {"B/b.rb", kHash}})}),
         {"site:older"},
         {}},
        {"FolderRuleInAnOlderVersion",
         Mod("loader", {Version("2", "loader.zip", {{"Loader/a.rb", kHash}}),
                        Version("1", "loader.zip", {{"Patch.rb", kHash}})}),
         {},
         {"mod browser leaves out site:loader: the file Patch.rb is the game's loader, which no mod may replace"}},
        {"NoNameForAMod", Mod("bad=name", {Version("1", "bad.zip", {{"readme.txt", kHash}})}), {},
         {"mod browser leaves out site:bad=name: \"bad=name\" is no name for a mod in Patch"}},
    };
    for (const Case& c : cases) {
        const auto [ids, logged] = MergeOne(c.name, c.mod);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(logged, c.logged) << c.name;
    }
}

// Of versions 3, 2, 1.5 and 1 only 2 and 1 have packages, so 2 is offered. Version 3 is named as
// newer elsewhere, while 1.5 is not mentioned because it is older than the one offered.
TEST_F(ModMergeTest, TheNewestInstallableVersionIsOfferedAndNewerOnesElsewhereNamed) {
    const SiteMod mod = Mod("ver", {Version("3", std::nullopt), Version("2", "ver.zip", {{"Ver/a.rb", kHash}}, "**new**"),
                                    Version("1.5", std::nullopt), Version("1", "ver.zip", {{"Ver/b.rb", kHash}})});
    const RecordList<BrowsedMod> merged = ModMerge::Merge(List({mod}));
    ASSERT_EQ(merged->size(), 1u);
    const BrowsedMod& browsed = merged->front();
    EXPECT_EQ(browsed.newer_elsewhere, "3");
    EXPECT_EQ(*browsed.downloads, (Texts{"2", "1"}));
    EXPECT_EQ(browsed.Latest(), "2");
    // The changelog was \"**new**\"; the emphasis marks are removed from the notes.
    EXPECT_EQ(*browsed.notes, Texts{"new"});
    // The folder takes its spelling from the file path Ver/a.rb, not from the slug ver.
    EXPECT_EQ(browsed.folder, "Ver");
    EXPECT_EQ(browsed.bytes, 1234);
    EXPECT_EQ(browsed.package_hash, std::string(64, 'b'));
    ASSERT_EQ(browsed.known->size(), 2u);
    EXPECT_EQ(browsed.known->at(1).version, "1");
    EXPECT_EQ(*browsed.known->at(1).files, (Files{{"Ver/b.rb", kHash}}));
    EXPECT_EQ(browsed.install.key, "site:ver");
    EXPECT_EQ(browsed.install.files, browsed.known->front().files);
    // The install record describes the offered version directly, so its list of versions holds
    // only the older installable ones, here just version 1.
    ASSERT_EQ(browsed.install.versions->size(), 1u);
    EXPECT_EQ(browsed.install.versions->front(), browsed.known->at(1));
    EXPECT_EQ(browsed.install.file_url, "https://site.test/get/ver.zip");
    EXPECT_TRUE(browsed.install.archive);

    const SiteMod newest_here =
        Mod("here", {Version("2", "here.zip", {{"Here/a.rb", kHash}}), Version("1", std::nullopt)});
    const RecordList<BrowsedMod> here = ModMerge::Merge(List({newest_here}));
    ASSERT_EQ(here->size(), 1u);
    // The version elsewhere is older than the one offered, so there is nothing newer to name and
    // the field is empty rather than absent.
    EXPECT_EQ(here->front().newer_elsewhere, "");
    EXPECT_EQ(*here->front().downloads, Texts{"2"});
    EXPECT_EQ(here->front().known->size(), 1u);
}

TEST_F(ModMergeTest, NotesAreCutToTheirCaps) {
    std::string changelog;
    // Gives 50 notes of 500 characters so that both caps are reached. If a cap is raised beyond
    // that, this input has to grow with it.
    for (int i = 0; i < 50; ++i) {
        changelog += "- " + std::string(500, 'x') + "\n";
    }
    const RecordList<BrowsedMod> merged =
        ModMerge::Merge(List({Mod("notes", {Version("1", "n.zip", {{"N/a.rb", kHash}}, changelog)})}));
    ASSERT_EQ(merged->size(), 1u);
    ASSERT_EQ(merged->front().notes->size(), ModMerge::MaxNotes);
    EXPECT_EQ(merged->front().notes->front().size(), ModMerge::MaxNoteLength);
}

TEST_F(ModMergeTest, AbsentListsGiveNothing) {
    // A null list is accepted and the result is still a list that can be dereferenced.
    EXPECT_TRUE(ModMerge::Merge(nullptr)->empty());
    EXPECT_TRUE(ModMerge::OnOtherPlatforms(nullptr)->empty());
}

// The first mod with a slug wins, and slugs are compared with case, so twin and Twin are two mods.
// The second twin has no package here but is still logged as a duplicate, whereas away, also
// without one, is left out silently.
TEST_F(ModMergeTest, OneModPerSlugAndNoneWithoutASlug) {
    const RecordList<SiteMod> site =
        List({Mod("twin", {Version("2", "twin.zip", {{"Twin/a.rb", kHash}})}),
              Mod("", {Version("1", "blank.zip", {{"Blank/a.rb", kHash}})}), Mod("away", {Version("1", std::nullopt)}),
              Mod("twin", {Version("1", std::nullopt)}), Mod("Twin", {Version("1", "big.zip", {{"Big/a.rb", kHash}})})});
    EXPECT_EQ(Ids(ModMerge::Merge(site)), (Texts{"site:twin", "site:Twin"}));
    // Checked before OnOtherPlatforms runs, so these lines come from Merge alone.
    EXPECT_EQ(log_.Lines(), (Texts{"mod browser leaves out site:: it has no slug",
                                  "mod browser leaves out site:twin: an earlier mod of the list has the same slug"}));
    const RecordList<SiteMod> elsewhere = ModMerge::OnOtherPlatforms(site);
    ASSERT_EQ(elsewhere->size(), 1u);
    // The second twin would qualify by its versions but is not listed, because the first mod with
    // that slug has a package here.
    EXPECT_EQ(elsewhere->front().slug, "away");
}

// One package in any version is enough to keep a mod off this list, as with the older version of
// a. The package of c lists no files, so Merge would not offer it, yet it still counts as being
// here: the two results together need not cover the whole site list.
TEST_F(ModMergeTest, OtherPlatformsTakeModsWithoutAnyPackageHere) {
    const RecordList<SiteMod> site = List({Mod("a", {Version("2", std::nullopt), Version("1", "a.zip", {{"A/a.rb", kHash}})}),
                                           Mod("b", {Version("2", std::nullopt), Version("1", std::nullopt)}),
                                           Mod("c", {Version("1", "c.rb")})});
    const RecordList<SiteMod> elsewhere = ModMerge::OnOtherPlatforms(site);
    ASSERT_EQ(elsewhere->size(), 1u);
    EXPECT_EQ(elsewhere->front().slug, "b");
}

// Merging the same input twice gives records with equal text that are still unequal, so equality
// rests on more than content. A copy stays equal to its source. Comparing records from two merges
// therefore cannot tell whether a mod has changed.
TEST_F(ModMergeTest, RecordsOfTwoMergesDifferButEachEqualsItself) {
    const RecordList<SiteMod> site = List({Mod("same", {Version("1", "same.zip", {{"Same/a.rb", kHash}}, "text")})});
    const RecordList<BrowsedMod> first = ModMerge::Merge(site);
    const RecordList<BrowsedMod> second = ModMerge::Merge(site);
    ASSERT_EQ(first->size(), 1u);
    ASSERT_EQ(second->size(), 1u);
    const BrowsedMod copy = first->front();
    EXPECT_EQ(first->front(), first->front());
    EXPECT_EQ(copy, first->front());
    // Equal records must hash alike, or hashed containers would fail to find a copy.
    EXPECT_EQ(std::hash<BrowsedMod>{}(copy), std::hash<BrowsedMod>{}(first->front()));
    EXPECT_NE(first->front(), second->front());
    EXPECT_EQ(first->front().ToString(), second->front().ToString());
}

}  // namespace
}  // namespace qw
