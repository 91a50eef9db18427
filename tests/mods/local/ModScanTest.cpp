/*
 * Checks how a scan turns the files under Patch and a list of mods into one state for each mod,
 * and how removal then deletes a mod's files. The tests put files in place, describe mods by
 * versions with listed hashes, call into ModScan, and compare the states, the files left and the
 * log. The memo of hashes outlives a single scan, so the size and write time of a rewritten file
 * matter here. Tests of failures first count the file calls of a run where nothing is refused,
 * then refuse the call at a position worked out from that count, so they rest on the order of
 * those calls.
 */
#include "mods/local/ModScan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ModScanFixture.h"
#include "mods/local/ModHash.h"
#include "mods/local/PatchFolder.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

// Bytes of the example mod Foo: version 1.2 lists Foo.rb and Foo/data.txt, version 1.0 lists Foo.rb
// and Foo/old.txt, each file's bytes differing between the versions.
const std::string kFoo12 = "puts 'Foo 1.2'\n";
// As long as kFoo12, just as kOld is as long as kData, so a size cannot tell the two versions
// apart and only the hash can.
const std::string kFoo10 = "puts 'Foo 1.0'\n";
const std::string kData = "data of 1.2";
const std::string kOld = "data of 1.0";

// Lists 1.2 before 1.0. The argument changes only which version is offered, so Foo("1.3") offers
// one that has no listed files.
BrowsedMod Foo(const std::string& latest = "1.2") {
    return MakeMod("foo",
                   {MakeVersion("1.2", "Foo", {{"Foo.rb", HashOf(kFoo12)}, {"Foo/data.txt", HashOf(kData)}}),
                    MakeVersion("1.0", "Foo", {{"Foo.rb", HashOf(kFoo10)}, {"Foo/old.txt", HashOf(kOld)}})},
                   latest);
}

// The defaults let a row write {ModStatus::Available} for a mod with no installed version and
// nothing to repair.
struct Expected {
    Expected(std::string_view status_, std::optional<std::string> installed_ = std::nullopt, bool repair_ = false)
        : status(status_), installed(std::move(installed_)), repair(repair_) {}
    // A view, so it needs text that lives as long as the row, which is kept until the suite runs.
    std::string_view status;
    std::optional<std::string> installed;  // the version text
    bool repair;
};

// Compares the installed version by its text alone, not by its files. A nullopt in expected
// asserts that no version counts as installed.
void ExpectState(const ModState& state, const Expected& expected) {
    EXPECT_EQ(state.status, expected.status);
    EXPECT_EQ(state.installed ? std::optional<std::string>(state.installed->version) : std::nullopt,
              expected.installed);
    EXPECT_EQ(state.repair, expected.repair);
}

struct ExampleCase {
    // Ends up in the test's name, so it must be unique within the suite and hold only letters,
    // digits and underscores.
    std::string name;
    ListedFiles present;  // path under Patch to bytes
    std::string latest;
    Expected expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExampleCase; without it a failure would print the struct's raw bytes.
void PrintTo(const ExampleCase& c, std::ostream* out) {
    *out << c.name;
}

// The parameter comes in through WithParamInterface and not through ScanTest, which leaves
// ScanTest usable for the plain TEST_F tests below.
class ModScanExample : public ScanTest, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(ModScanExample, GivesEachModItsState) {
    for (const auto& [path, bytes] : GetParam().present) {
        Put(path, bytes);
    }
    const auto states = Detect({Foo(GetParam().latest)});
    // States are keyed by "site:" and the mod's slug. Asserting the key here ends the test before
    // at() would throw for a missing one.
    ASSERT_EQ(states.count("site:foo"), 1u);
    ExpectState(states.at("site:foo"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModScanExample,
    ::testing::Values(
        ExampleCase{"Current", {{"Foo.rb", kFoo12}, {"Foo/data.txt", kData}}, "1.2", {ModStatus::Current, "1.2"}},
        ExampleCase{"OldFileBeside",
                    {{"Foo.rb", kFoo12}, {"Foo/data.txt", kData}, {"Foo/old.txt", kOld}},
                    "1.2",
                    {ModStatus::Update, "1.2", true}},
        ExampleCase{"OldScriptAlone", {{"Foo.rb", kFoo10}}, "1.2", {ModStatus::Update, "1.0", true}},
        ExampleCase{"EditedScript", {{"Foo.rb", "puts 'mine'\n"}}, "1.2", {ModStatus::Changed}},
        ExampleCase{"DataAlone", {{"Foo/data.txt", kData}}, "1.2", {ModStatus::Changed}},
        ExampleCase{"Nothing", {}, "1.2", {ModStatus::Available}},
        // The newest version offered is newer than the one wholly present.
        ExampleCase{"NewerOffered", {{"Foo.rb", kFoo12}, {"Foo/data.txt", kData}}, "1.3", {ModStatus::Update, "1.2"}},
        ExampleCase{"OlderWhole", {{"Foo.rb", kFoo10}, {"Foo/old.txt", kOld}}, "1.2", {ModStatus::Update, "1.0"}},
        // An unlisted file beside them changes nothing; a file spelled in other letters is the same file
        // where the file system ignores case and is found through the listing where it does not.
        ExampleCase{"UnlistedBeside",
                    {{"Foo.rb", kFoo12}, {"Foo/data.txt", kData}, {"Foo/mine.txt", "x"}},
                    "1.2",
                    {ModStatus::Current, "1.2"}},
        ExampleCase{"OtherLetters", {{"foo.RB", kFoo12}, {"FOO/Data.txt", kData}}, "1.2", {ModStatus::Current, "1.2"}}),
    [](const auto& info) { return info.param.name; });

// The same CRLF bytes lie under a script's name and a text file's name. Cr.rb answers to the hash
// of its bytes and to that of the bytes without carriage returns; Cr/notes.txt answers only to the
// first, so the mod lf-text is Changed.
TEST_F(ScanTest, ScriptsMatchWithoutCarriageReturnsAndOtherFilesOnlyByteForByte) {
    const std::string crlf = "a = 1\r\nb = 2\r\n";
    const std::string lf = "a = 1\nb = 2\n";
    Put("Cr.rb", crlf);
    Put("Cr/notes.txt", crlf);
    // One listed file for each mod, so its state hangs on that single comparison.
    auto mod = [](const std::string& slug, const std::string& path, const std::string& hash) {
        return MakeMod(slug, {MakeVersion("1", "Cr", {{path, hash}})});
    };
    const auto states = Detect({mod("lf-script", "Cr.rb", HashOf(lf)), mod("exact-script", "Cr.rb", HashOf(crlf)),
                                mod("lf-text", "Cr/notes.txt", HashOf(lf)),
                                mod("exact-text", "Cr/notes.txt", HashOf(crlf))});
    ExpectState(states.at("site:lf-script"), {ModStatus::Current, "1"});
    ExpectState(states.at("site:exact-script"), {ModStatus::Current, "1"});
    ExpectState(states.at("site:lf-text"), {ModStatus::Changed});
    ExpectState(states.at("site:exact-text"), {ModStatus::Current, "1"});
}

// The listed hash comes from outside the scan and may be written in capitals, so the comparison
// must ignore letter case.
TEST_F(ScanTest, ListedHashesMatchInUpperCase) {
    Put("Up.rb", "up");
    std::string upper = HashOf("up");
    for (char& c : upper) {
        // toupper is undefined for a negative value other than EOF, and a plain char may be
        // negative, hence the inner cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    ExpectState(Detect({MakeMod("up", {MakeVersion("1", "Up", {{"Up.rb", upper}})})}).at("site:up"),
                {ModStatus::Current, "1"});
}

// A version with no files has none missing, so a bare check that all its files match would call it
// installed. The mod later shows that the search goes on past it: 2.0 lists nothing, 1.0 matches
// Foo.rb, and the result is 1.0 with an update.
TEST_F(ScanTest, VersionsWithoutFilesAndAnEmptyKnownListAreNeverInstalled) {
    Put("Foo.rb", kFoo10);
    const BrowsedMod listless = MakeMod("listless", {MakeVersion("2.0", "Foo", {}), MakeVersion("1.0", "Foo", {})});
    const BrowsedMod later = MakeMod("later", {MakeVersion("2.0", "Foo", {}),
                                               MakeVersion("1.0", "Foo", {{"Foo.rb", HashOf(kFoo10)}})});
    BrowsedMod unknown = MakeMod("unknown", {});
    // A version to install, with no listed versions behind it, must not be taken for an installed
    // one.
    unknown.install.version = "1.0";
    const auto states = Detect({listless, later, unknown});
    ExpectState(states.at("site:listless"), {ModStatus::Available});
    ExpectState(states.at("site:later"), {ModStatus::Update, "1.0"});
    ExpectState(states.at("site:unknown"), {ModStatus::Available});
}

// Both versions list the same bytes, so the files cannot decide. Taking 1.0 would report an update
// to a mod that already has the files of 1.1.
TEST_F(ScanTest, OfTwoWholeVersionsTheFirstListedIsInstalled) {
    Put("Twin.rb", "same");
    const BrowsedMod twin = MakeMod("twin", {MakeVersion("1.1", "Twin", {{"Twin.rb", HashOf("same")}}),
                                             MakeVersion("1.0", "Twin", {{"Twin.rb", HashOf("same")}})});
    ExpectState(Detect({twin}).at("site:twin"), {ModStatus::Current, "1.1"});
}

TEST_F(ScanTest, AnotherModsScriptInAPackageCountsOnlyForItsVersionBeingWhole) {
    // Version 1.0 of Foo also ships Bar.rb, which the loader lists as the mod Bar.
    const BrowsedMod foo = MakeMod(
        "foo", {MakeVersion("1.0", "Foo", {{"Foo.rb", HashOf(kFoo10)}, {"Bar.rb", HashOf("bar")}})});
    // Own files come back as pairs of path and hash. Bar.rb is left out, so Foo.rb alone decides
    // whether foo is there at all.
    EXPECT_EQ(ModScan::OwnFilesOf(foo), (std::vector<std::pair<std::string, std::string>>{{"Foo.rb", HashOf(kFoo10)}}));

    // Bar.rb matches its listed hash, yet foo stays Available because none of its own files is
    // present.
    Put("Bar.rb", "bar");
    ExpectState(Detect({foo}).at("site:foo"), {ModStatus::Available});
    // The different length makes the memo read Bar.rb again even if both writes got the same time.
    // The same holds when "bar" is put back below.
    Put("Bar.rb", "my own bar, longer");
    ExpectState(Detect({foo}).at("site:foo"), {ModStatus::Available});
    // Now that Foo.rb is there, Bar.rb counts: its edited bytes keep 1.0 from being whole, so the
    // result is an update with repair although 1.0 is the only version listed.
    Put("Foo.rb", kFoo10);
    ExpectState(Detect({foo}).at("site:foo"), {ModStatus::Update, "1.0", true});
    Put("Bar.rb", "bar");
    ExpectState(Detect({foo}).at("site:foo"), {ModStatus::Current, "1.0"});
}

// Only Parts.rb is present, so each version has one match out of two. The numbers in the version
// decide the tie: 10 is more than 9, so 1.10 wins, where a comparison as text would pick 1.9 and
// the list order 1.0.
TEST_F(ScanTest, InPartTheVersionWithMostMatchesWinsAndTiesGoToTheHighest) {
    const BrowsedMod mod = MakeMod(
        "parts", {MakeVersion("1.0", "Parts", {{"Parts.rb", HashOf("s")}, {"Parts/a.txt", HashOf("a")}}),
                  MakeVersion("1.10", "Parts", {{"Parts.rb", HashOf("s")}, {"Parts/b.txt", HashOf("b")}}),
                  MakeVersion("1.9", "Parts", {{"Parts.rb", HashOf("s")}, {"Parts/c.txt", HashOf("c")}})});
    Put("Parts.rb", "s");
    ExpectState(Detect({mod}).at("site:parts"), {ModStatus::Update, "1.10", true});
}

// The first mod alone would be Current, since both its files are in place. The second lists a hash
// that Foo.rb does not have, so Changed shows that the later entry was the one used.
TEST_F(ScanTest, ALaterModOfTheSameIdReplacesAnEarlierOne) {
    Put("Foo.rb", kFoo12);
    Put("Foo/data.txt", kData);
    const auto states = Detect({Foo(), MakeMod("foo", {MakeVersion("9", "Foo", {{"Foo.rb", HashOf("other")}})})});
    ASSERT_EQ(states.size(), 1u);
    ExpectState(states.at("site:foo"), {ModStatus::Changed});
}

// Sets a file's bytes and last write time.
void Rewrite(const fs::path& path, const std::string& bytes, fs::file_time_type written) {
    WriteFile(path, bytes);
    // Has to follow the write, which sets the time by itself.
    fs::last_write_time(path, written);
}

// The sizes carry this test: "kept" and "edit" have four bytes, "edited" has six. Each step
// changes the size, the time or neither, and the state tells whether the file was read again.
TEST_F(ScanTest, TheMemoHashesAgainOnlyWhenSizeOrWriteTimeChange) {
    const BrowsedMod memo = MakeMod("memo", {MakeVersion("1", "Memo", {{"Memo.rb", HashOf("kept")}})});
    const fs::path file = tree_.Fs("Patch/Memo.rb");
    // One fixed time for all the rewrites, so the write time differs only in the step that moves
    // it on purpose.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(48);
    Rewrite(file, "kept", then);
    ExpectState(Detect({memo}).at("site:memo"), {ModStatus::Current, "1"});
    // The memo is shared by the whole process and may hold entries of earlier tests, so later
    // counts are compared with this one and not with a fixed number.
    const std::size_t kept = ModScan::Memo::Count();

    // The same size and write time: the kept hashes answer, the bytes are not read.
    Rewrite(file, "edit", then);
    // Current although the bytes now differ: this is the price of not reading a file whose size
    // and time are unchanged.
    ExpectState(Detect({memo}).at("site:memo"), {ModStatus::Current, "1"});
    EXPECT_EQ(ModScan::Memo::Count(), kept);
    // A new size at the same time reads it again.
    Rewrite(file, "edited", then);
    ExpectState(Detect({memo}).at("site:memo"), {ModStatus::Changed});
    // Going from six bytes back to four forces a read, which puts the hashes of "kept" in the memo
    // again for the next step to start from.
    Rewrite(file, "kept", then);
    ExpectState(Detect({memo}).at("site:memo"), {ModStatus::Current, "1"});
    // So does touching the write time alone.
    Rewrite(file, "edit", then);
    ExpectState(Detect({memo}).at("site:memo"), {ModStatus::Current, "1"});
    // The bytes stay "edit" here; the moved time is what makes the scan notice them at last.
    fs::last_write_time(file, then + std::chrono::seconds(1));
    ExpectState(Detect({memo}).at("site:memo"), {ModStatus::Changed});
    // Reading a file again replaces its entry and does not add a second one.
    EXPECT_EQ(ModScan::Memo::Count(), kept);

    // A file found gone leaves the memo.
    fs::remove(file);
    ExpectState(Detect({memo}).at("site:memo"), {ModStatus::Available});
    EXPECT_EQ(ModScan::Memo::Count(), kept - 1);
}

// Files found gone leave the memo however the mod's versions list them: a path two versions share,
// or two mods list, asked again and again, or one below a folder that is gone, in every top folder.
struct GoneCase {
    std::string name;
    std::vector<std::string> removed;  // files or folders under Patch
    std::string status;
};

void PrintTo(const GoneCase& c, std::ostream* out) {
    *out << c.name;
}

// A suite of its own, because GoneCase is a parameter type other than that of ModScanExample.
class ModScanGone : public ScanTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(ModScanGone, EveryGoneFileLeavesTheMemoAndTheRestStay) {
    const std::vector<std::string> paths = {"Wide.rb", "Wide/data/a.txt", "Wide/b.txt", "Extra/c.txt"};
    ListedFiles now;
    ListedFiles before;
    for (const std::string& path : paths) {
        Put(path, "bytes of " + path);
        now[path] = HashOf("bytes of " + path);
        // No file on disk has these hashes, so version 1 never matches, but it lists the same four
        // paths and so repeats each of them within a scan.
        before[path] = HashOf("older " + path);
    }
    const BrowsedMod wide = MakeMod("wide", {MakeVersion("2", "Wide", now), MakeVersion("1", "Wide", before)});
    // Extra/c.txt is named by a second mod as well, with a hash that does not match, so two mods
    // share one memo entry.
    const BrowsedMod other = MakeMod("other", {MakeVersion("1", "Other", {{"Extra/c.txt", HashOf("x")}})});
    ExpectState(Detect({wide, other}).at("site:wide"), {ModStatus::Current, "2"});
    // The memo is asked by full path: the Patch folder joined with the listed path in the
    // platform's own separators.
    const auto kept = [&](const std::string& path) {
        return ModScan::Memo::Find(Files::Join(PatchPath(), Native(path))).has_value();
    };
    // Without this check the test would also pass with a memo that had never taken in the files.
    for (const std::string& path : paths) {
        ASSERT_TRUE(kept(path)) << path;
    }

    for (const std::string& removed : GetParam().removed) {
        // remove_all takes a single file as well as a folder with its content, so one list serves
        // both kinds of row.
        fs::remove_all(tree_.Fs("Patch/" + removed));
    }
    EXPECT_EQ(Detect({wide, other}).at("site:wide").status, GetParam().status);
    for (const std::string& path : paths) {
        // Compared with what is on disk, so this catches both an entry that outlived its file and
        // one dropped while its file is still there.
        EXPECT_EQ(kept(path), Has(path)) << path;
    }
}

// The expected states follow the script: while Wide.rb is there the mod is an Update with files
// missing; with Wide.rb gone and the other files left it is Changed; with nothing left it is
// Available.
INSTANTIATE_TEST_SUITE_P(
    Removals, ModScanGone,
    ::testing::Values(GoneCase{"OneFileInAFolderStillThere", {"Wide/b.txt"}, std::string(ModStatus::Update)},
                      GoneCase{"AFolderBelowTheTop", {"Wide/data"}, std::string(ModStatus::Update)},
                      GoneCase{"ATopFolder", {"Extra"}, std::string(ModStatus::Update)},
                      GoneCase{"TheScriptAtTheTopOfPatch", {"Wide.rb"}, std::string(ModStatus::Changed)},
                      GoneCase{"EveryTopFolderAndTheScript",
                               {"Wide", "Extra", "Wide.rb"},
                               std::string(ModStatus::Available)}),
    [](const auto& info) { return info.param.name; });

// A Lookup holds whether the file is present and, if it could be read, its hashes. A missing file
// and a path that leads out of Patch give the same empty Lookup, so a caller cannot tell those two
// apart.
TEST_F(ScanTest, HashesOfGivesTheFourOutcomes) {
    Put("Here.rb", "here");
    // Put beside Patch, so the empty answer for "../Outside.rb" comes from the path leaving Patch
    // and not from a missing file.
    tree_.File("Outside.rb", "outside");
    const std::string patch = PatchPath();
    EXPECT_EQ(ModScan::HashesOf(patch, "Here.rb"), (ModScan::Lookup{true, ModHash::Hashes("Here.rb", "here")}));
    EXPECT_EQ(ModScan::HashesOf(patch, "Gone.rb"), ModScan::Lookup{});
    EXPECT_EQ(ModScan::HashesOf(patch, "../Outside.rb"), ModScan::Lookup{});
    // The read of the file fails: it comes right after the look at its status, the last call made
    // while it is missing.
    int calls = 0;
    {
        // With position 0 and no error nothing is made to fail; the object only counts the file
        // calls made while it lives.
        Files::FailingCall counting(0, {});
        ModScan::HashesOf(patch, "Fresh.rb");
        calls = counting.Calls();
    }
    // The memo holds nothing for this name, so its hashes can only come from a read.
    Put("Fresh.rb", "fresh");
    {
        // The missing file took the calls up to and including the look at its status. Now that the
        // file is there, the next call is the read, hence one more than the count.
        Files::FailingCall failing(calls + 1, std::make_error_code(std::errc::permission_denied));
        EXPECT_EQ(ModScan::HashesOf(patch, "Fresh.rb"), (ModScan::Lookup{true, std::nullopt}));
    }
    const auto lines = log_.Lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 tests for a prefix. The rest of the line depends on the path and the
    // system's message, so it is not compared.
    EXPECT_EQ(lines.back().rfind("could not read Fresh.rb in Patch: cannot open ", 0), 0u) << lines.back();
}

TEST_F(ScanTest, AFileThatCannotBeReadIsPresentMatchesNothingAndIsLoggedOncePerScan) {
    // Both mods ask about Shared.rb; only Shared lists it as its own.
    const BrowsedMod shared = MakeMod("shared", {MakeVersion("1", "Shared", {{"Shared.rb", HashOf("one")}})});
    const BrowsedMod other = MakeMod("other", {MakeVersion("1", "Other", {{"Shared.rb", HashOf("one")}})});
    Put("Shared.rb", "one");
    int calls = 0;
    {
        Files::FailingCall counting(0, {});
        ExpectState(Detect({shared, other}).at("site:shared"), {ModStatus::Current, "1"});
        calls = counting.Calls();  // the last of them reads the file
    }
    Put("Shared.rb", "two!");  // a new size, so the next scan reads it again
    {
        // Scanning the same mods and files takes the same calls as the counted run, so the one at
        // position calls is again the read of Shared.rb.
        Files::FailingCall failing(calls, std::make_error_code(std::errc::permission_denied));
        const auto states = Detect({shared, other});
        // A file that cannot be read is still present. For the mod that owns it that means
        // Changed, while other, which only ships it along, stays Available.
        ExpectState(states.at("site:shared"), {ModStatus::Changed});
        ExpectState(states.at("site:other"), {ModStatus::Available});
        // The same number of calls as before shows that the second mod's question did not lead to
        // another try at reading the file.
        EXPECT_EQ(failing.Calls(), calls);
    }
    int read_lines = 0;
    for (const std::string& line : log_.Lines()) {
        read_lines += line.rfind("could not read Shared.rb in Patch: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(read_lines, 1);
}

TEST_F(ScanTest, AScanListsEachFolderOnceAndLooksAtNothingOfAModNotThere) {
    std::vector<BrowsedMod> mods;
    for (int i = 0; i < 50; ++i) {
        const std::string number = std::to_string(i);
        const std::string name = std::string("Mod").append(number);
        mods.push_back(MakeMod(std::string("m").append(number),
                               {MakeVersion("1", name, {{name + ".rb", HashOf("x")}, {name + "/a/b.txt", HashOf("y")}})}));
    }
    Put("Mod7.rb", "x");
    Put("Mod7/a/b.txt", "y");
    // Made after the files are put in place, so that only the scan is counted.
    Files::FailingCall counting(0, {});
    const auto states = Detect(mods);
    ExpectState(states.at("site:m7"), {ModStatus::Current, "1"});
    ExpectState(states.at("site:m8"), {ModStatus::Available});
    // Finding Patch, one listing each of Patch, Mod7 and Mod7/a, two looks at files and two reads.
    EXPECT_LE(counting.Calls(), 12);
}

// The scan over the listings that finding the mods made answers as a scan of its own, and lists no
// folder again: its file calls are the looks at the files and the reads of new ones.
TEST_F(ScanTest, AScanOverTheModNamesListingsAnswersAsItsOwnWithoutListingAgain) {
    Put("Foo/data.txt", "d");
    Put("Foo/main.rb", "m");
    Put("Bar.rb", "b");
    Put("Edited/main.rb", "changed");
    // One mod for each way a lookup can go: the exact spelling, another case in the file's name,
    // another case in the folder's name, a script at the top of Patch, other bytes than listed,
    // and a folder that is not there.
    const std::vector<BrowsedMod> mods = {
        MakeMod("exact", {MakeVersion("1", "Foo", {{"Foo/data.txt", HashOf("d")}, {"Foo/main.rb", HashOf("m")}})}),
        MakeMod("upper", {MakeVersion("1", "Foo", {{"Foo/DATA.txt", HashOf("d")}})}),
        MakeMod("folder", {MakeVersion("1", "Foo", {{"foo/main.rb", HashOf("m")}})}),
        MakeMod("loose", {MakeVersion("1", "Bar", {{"Bar.rb", HashOf("b")}})}),
        MakeMod("edited", {MakeVersion("1", "Edited", {{"Edited/main.rb", HashOf("first")}})}),
        MakeMod("absent", {MakeVersion("1", "Gone", {{"Gone/main.rb", HashOf("g")}})}),
    };
    // Has to run first: it gives the states to compare with and fills the memo, without which the
    // second scan would need reads on top of its looks.
    const auto own = Detect(mods);

    PatchFolder::Listings listings;
    // Fills the listings while it collects the names, which come back sorted. Bar stems from a
    // script at the top of Patch, the other two from folders.
    EXPECT_EQ(PatchFolder::ModNames(Game(), &listings), (std::vector<std::string>{"Bar", "Edited", "Foo"}));
    std::map<std::string, ModState> shared;
    {
        Files::FailingCall counting(0, {});
        shared = ModScan::Detect(Catalogue(mods), Game(), &listings);
        // One look at each of the four files; the memo holds their hashes from the first scan.
        EXPECT_LE(counting.Calls(), 4);
    }
    EXPECT_EQ(shared, own);
    EXPECT_EQ(shared.at("site:upper").status, ModStatus::Current);
    EXPECT_EQ(shared.at("site:folder").status, ModStatus::Current);
    EXPECT_EQ(shared.at("site:edited").status, ModStatus::Changed);
    EXPECT_EQ(shared.at("site:absent").status, ModStatus::Available);

    // Listings of another game folder are not taken.
    PatchFolder::Listings other;
    // The patch path is right and only the game folder differs, so this field alone must make the
    // scan refuse them. Their folder contents are empty, and a scan relying on them would not find
    // the mods' files.
    other.game_folder = Game() + "-other";
    other.patch = PatchPath();
    EXPECT_EQ(ModScan::Detect(Catalogue(mods), Game(), &other), own);
}

TEST_F(ScanTest, AListedSpellingInOtherCaseFindsTheFileAsSpelledOnDisk) {
    Put("Foo/data.txt", "d");
    const BrowsedMod upper = MakeMod("upper", {MakeVersion("1", "Foo", {{"Foo/DATA.txt", HashOf("d")}})});
    const BrowsedMod lower = MakeMod("lower", {MakeVersion("1", "Foo", {{"Foo/data.txt", HashOf("d")}})});
    const auto states = Detect({upper, lower});
    EXPECT_EQ(states.at("site:upper").status, ModStatus::Current);
    EXPECT_EQ(states.at("site:lower").status, ModStatus::Current);
    const std::string folder = Files::Join(PatchPath(), "Foo");
    // The memo's key is the spelling on disk, not the listed one. Both mods therefore share one
    // entry, and no second one appears under DATA.txt.
    EXPECT_TRUE(ModScan::Memo::Find(Files::Join(folder, "data.txt")));
    EXPECT_FALSE(ModScan::Memo::Find(Files::Join(folder, "DATA.txt")));
}

// A listed path finds its file whatever the letter case of its parts on disk, at the top of Patch
// or below, in ASCII or not, and after a name of the same folder was found missing.
struct SpellingCase {
    std::string name;
    std::string on_disk;
    std::string listed;
};

void PrintTo(const SpellingCase& c, std::ostream* out) {
    *out << c.name;
}

class ModScanSpelling : public ScanTest, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(ModScanSpelling, FindsTheFileIgnoringCase) {
    Put(GetParam().on_disk, "d");
    const BrowsedMod gone = MakeMod("gone", {MakeVersion("1", "Gone", {{"Gone/x.txt", HashOf("d")}})});
    const BrowsedMod listed =
        MakeMod("listed", {MakeVersion("1", "Listed", {{GetParam().listed, HashOf("d")}})});
    // The missing folder is asked for before and after the listed file, so a remembered miss must
    // not spoil the next lookup. Repeating gone is harmless, as mods with the same id end in one
    // state.
    const auto states = Detect({gone, gone, listed, gone});
    EXPECT_EQ(states.at("site:gone").status, ModStatus::Available);
    EXPECT_EQ(states.at("site:listed").status, ModStatus::Current);
}

// The Kelvin sign U+212A takes three bytes in UTF-8 and folds to the one-byte letter k, so
// comparing lengths or only ASCII letters would miss it. The escape takes exactly four hex digits,
// so the "e" after it stays a letter of the name.
INSTANTIATE_TEST_SUITE_P(
    Spellings, ModScanSpelling,
    ::testing::Values(SpellingCase{"TopFolderInOtherCase", "Foo/data.txt", "FOO/data.txt"},
                      SpellingCase{"FileAtTheTopOfPatch", "notes.txt", "NOTES.TXT"},
                      SpellingCase{"DeeperFolderInOtherCase", "Foo/Sub/data.txt", "foo/SUB/data.txt"},
                      SpellingCase{"KelvinSignFoldsIntoAscii", "Kelvin/x.txt", "\u212Aelvin/x.txt"},
                      SpellingCase{"NonAsciiInOtherCase", "\u00FCber/x.txt", "\u00DCBER/x.txt"}),
    [](const auto& info) { return info.param.name; });

// ---- Removing ----

TEST_F(ScanTest, RemoveDeletesMatchingFilesKeepsEditedOnesAndEmptiesFoldersDeepestFirst) {
    // Files of both versions go, whichever is installed: Deep/old.txt matches 1.0 and is deleted
    // too. Deep/data.txt holds "mine", which is neither "d" nor "d10", so it stays. DEEP/data.txt
    // names the same file in other letters and must not add a second line to the log.
    const BrowsedMod mod = MakeMod(
        "deep", {MakeVersion("1.2", "Deep", {{"Deep.rb", HashOf("s12")}, {"Deep/data.txt", HashOf("d")},
                                             {"Deep/Sub/Inner/x.txt", HashOf("x")}}),
                 MakeVersion("1.0", "Deep", {{"Deep.rb", HashOf("s10")}, {"Deep/old.txt", HashOf("o")},
                                             {"DEEP/data.txt", HashOf("d10")}})});
    Put("Deep.rb", "s12");
    Put("Deep/data.txt", "mine");
    Put("Deep/Sub/Inner/x.txt", "x");
    Put("Deep/old.txt", "o");
    // Listed by no version, so it stays and keeps Deep/Sub/Other, Deep/Sub and Deep from becoming
    // empty.
    Put("Deep/Sub/Other/keep.txt", "k");
    // An edited file makes the mod "changed"; the remove topic still removes it by the newest version.
    const ModState state{std::string(ModStatus::Update), mod.known->front(), true};

    const ModScan::Removal removal = ModScan::Remove(mod, state, Game());
    EXPECT_EQ(removal.removed, (std::vector<std::string>{"Deep.rb", "Deep/Sub/Inner/x.txt", "Deep/old.txt"}));
    EXPECT_TRUE(removal.failed.empty());
    EXPECT_FALSE(Has("Deep.rb"));
    EXPECT_FALSE(Has("Deep/Sub/Inner"));
    EXPECT_TRUE(Has("Deep/data.txt"));
    EXPECT_TRUE(Has("Deep/Sub/Other/keep.txt"));
    // Folders are handled once the files are done, so their lines come last. Only Deep/Sub/Inner
    // has become empty.
    EXPECT_EQ(log_.Lines(), (std::vector<std::string>{
                                "removed Deep.rb in Patch",
                                "removed " + Native("Deep/Sub/Inner/x.txt") + " in Patch",
                                "kept Deep/data.txt in Patch, which differs from every version of deep the website lists",
                                "removed " + Native("Deep/old.txt") + " in Patch",
                                "removed the empty folder " + Native("Deep/Sub/Inner") + " in Patch",
                            }));
}

TEST_F(ScanTest, RemoveWalksEmptyFoldersUpToButNeverIntoPatch) {
    const BrowsedMod mod = MakeMod("solo", {MakeVersion("1", "Solo", {{"Solo/a/b/c.rb", HashOf("c")}, {"Solo.rb", HashOf("s")}})});
    Put("Solo/a/b/c.rb", "c");
    Put("Solo.rb", "s");
    const ModState state = Detect({mod}).at("site:solo");
    const ModScan::Removal removal = ModScan::Remove(mod, state, Game());
    EXPECT_EQ(removal.removed.size(), 2u);
    EXPECT_FALSE(Has("Solo"));
    EXPECT_TRUE(tree_.Exists("Patch"));
    const auto lines = log_.Lines();
    // The two files are logged first, then the folders. Deleting c.rb empties Solo/a/b, deleting
    // that empties Solo/a, and then Solo goes. Patch is empty by now as well, but the climb ends
    // below it.
    const std::vector<std::string> folders(lines.end() - 3, lines.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"removed the empty folder " + Native("Solo/a/b") + " in Patch",
                                                 "removed the empty folder " + Native("Solo/a") + " in Patch",
                                                 "removed the empty folder Solo in Patch"}));
}

TEST_F(ScanTest, RemoveKeepsTheLoaderAndTheLibrarysFilesForAnyOtherMod) {
    // Every listed hash matches its file, so the bytes alone would allow all four deletes. What
    // keeps the first three is their path.
    ListedFiles files = {{"Patch.rb", HashOf("loader")}, {"Quillwork/Mods.ini", HashOf("ini")},
                         {"!Quillwork.rb", HashOf("qw")}, {"Grab.rb", HashOf("g")}};
    const BrowsedMod grab = MakeMod("grab", {MakeVersion("1", "Grab", files)});
    for (const auto& [path, bytes] : ListedFiles{{"Patch.rb", "loader"}, {"Quillwork/Mods.ini", "ini"},
                                                 {"!Quillwork.rb", "qw"}, {"Grab.rb", "g"}}) {
        Put(path, bytes);
    }
    const ModState state = Detect({grab}).at("site:grab");
    // Remove does nothing for a state with no installed version, so the checks below need one.
    ASSERT_TRUE(state.installed);
    EXPECT_EQ(ModScan::Remove(grab, state, Game()).removed, std::vector<std::string>{"Grab.rb"});
    EXPECT_TRUE(Has("Patch.rb"));
    EXPECT_TRUE(Has("Quillwork/Mods.ini"));
    EXPECT_TRUE(Has("!Quillwork.rb"));
    const auto lines = log_.Lines();
    // Searched for anywhere in the log, since the order of the lines is not what matters here.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "kept Patch.rb in Patch, which is the game's loader, which no mod may replace"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "kept Quillwork/Mods.ini in Patch, which is the Quillwork's, which only the framework itself ships"),
              lines.end());

    // The library's own website entry removes its own files.
    BrowsedMod own = MakeMod("quillwork", {MakeVersion("1", "Quillwork", {{"Quillwork/Mods.ini", HashOf("ini")}})});
    EXPECT_EQ(ModScan::Remove(own, state, Game()).removed, std::vector<std::string>{"Quillwork/Mods.ini"});
}

TEST_F(ScanTest, RemoveWithoutAnInstalledVersionTouchesNothing) {
    Put("Foo.rb", kFoo12);
    Files::FailingCall counting(0, {});
    // Foo.rb matches version 1.2 and would be deleted if an installed version were given. Zero
    // file calls show that Remove returns before it even looks for Patch.
    const ModScan::Removal removal = ModScan::Remove(Foo(), ModState{std::string(ModStatus::Changed), std::nullopt, false}, Game());
    EXPECT_TRUE(removal.removed.empty());
    EXPECT_TRUE(removal.failed.empty());
    EXPECT_EQ(counting.Calls(), 0);
    EXPECT_TRUE(Has("Foo.rb"));
}

TEST_F(ScanTest, AFileThatCannotBeRemovedIsCountedFailedAndTheRestGoOn) {
    const BrowsedMod mod = MakeMod("two", {MakeVersion("1", "Two", {{"Two.rb", HashOf("t")}, {"Two/z.txt", HashOf("z")}})});
    Put("Two.rb", "t");
    Put("Two/z.txt", "z");
    const ModState state = Detect({mod}).at("site:two");
    // The first file's path resolves, is found and read; its delete is refused.
    int calls = 0;
    {
        // An edited file takes the same path as a matching one up to the comparison and is then
        // kept, so the count stops just short of the delete. The mod used for counting lists this
        // file alone, so no later file adds calls.
        Put("Two.rb", "edited");
        Files::FailingCall counting(0, {});
        ModScan::Remove(MakeMod("two", {MakeVersion("1", "Two", {{"Two.rb", HashOf("t")}})}), state, Game());
        calls = counting.Calls();
        Put("Two.rb", "t");
    }
    // One past the counted calls is the delete of Two.rb, which comes first in the list.
    Files::FailingCall failing(calls + 1, std::make_error_code(std::errc::permission_denied));
    const ModScan::Removal removal = ModScan::Remove(mod, state, Game());
    EXPECT_EQ(removal.failed, std::vector<std::string>{"Two.rb"});
    EXPECT_EQ(removal.removed, std::vector<std::string>{"Two/z.txt"});
    EXPECT_TRUE(Has("Two.rb"));
    const auto lines = log_.Lines();
    ASSERT_FALSE(lines.empty());
    // Third from the end, because the removal of Two/z.txt and then of the emptied folder Two are
    // logged after the failure.
    EXPECT_EQ(lines[lines.size() - 3].rfind("could not remove Two.rb of two in Patch: cannot delete ", 0), 0u)
        << lines[lines.size() - 3];
}

TEST_F(ScanTest, ALoadedDllIsMovedAsideCountedRemovedAndDeletedByTheNextCleanUp) {
    const BrowsedMod mod = MakeMod("tool", {MakeVersion("1", "Tool", {{"Tool.rb", HashOf("r")}, {"Tool/helper.DLL", HashOf("dll")}})});
    Put("Tool.rb", "r");
    Put("Tool/helper.DLL", "dll");
    // A file left by an earlier move already has the target name, so the new move must replace it.
    Put("Tool/helper.DLL.old", "an older one");
    // With the DLL as the only listed file, the position of its delete does not depend on the
    // calls that Tool.rb would take.
    const BrowsedMod dll_only = MakeMod("tool", {MakeVersion("1", "Tool", {{"Tool/helper.DLL", HashOf("dll")}})});
    const ModState state = Detect({mod}).at("site:tool");
    // Where the delete of the DLL stands: after what keeping an edited DLL takes.
    int calls = 0;
    {
        Put("Tool/helper.DLL", "edited");
        Files::FailingCall counting(0, {});
        ModScan::Remove(dll_only, state, Game());
        calls = counting.Calls();
        Put("Tool/helper.DLL", "dll");
    }
    {
        // Only Windows refuses to delete a loaded library; here the refusal is made.
        Files::FailingCall failing(calls + 1, std::make_error_code(std::errc::permission_denied));
        const ModScan::Removal removal = ModScan::Remove(dll_only, state, Game());
        // Counted as removed and not as failed, although its bytes live on under the .old name
        // until the clean-up.
        EXPECT_EQ(removal.removed, std::vector<std::string>{"Tool/helper.DLL"});
        EXPECT_TRUE(removal.failed.empty());
    }
    EXPECT_FALSE(Has("Tool/helper.DLL"));
    // The content tells the two apart: "dll" is the file just moved, "an older one" would mean
    // that the move had not replaced it.
    EXPECT_EQ(tree_.Read("Patch/Tool/helper.DLL.old"), "dll");
    auto lines = log_.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("renamed " + Native("Tool/helper.DLL") +
                                     " in Patch out of the way, which is likely loaded: cannot delete ",
                                 0),
              0u)
        << lines.back();

    // Stands for a later run, when the DLL is no longer in use and can be deleted for good.
    ModScan::DeleteOldDlls(Game());
    EXPECT_FALSE(Has("Tool/helper.DLL.old"));
    EXPECT_TRUE(Has("Tool.rb"));
    lines = log_.Lines();
    EXPECT_EQ(lines.back(), "deleted " + Native("Tool/helper.DLL.old") + " in Patch, a DLL an install renamed out of the way");
}

TEST_F(ScanTest, DeleteFailsForAnyOtherFileAndForAFailingMove) {
    Put("a.txt", "a");
    Put("b.dll", "b");
    // Makes b.dll.old a folder with something in it, which a renamed file cannot replace, so the
    // move aside fails without a second forced error.
    Put("b.dll.old/in the way", "folder");
    const auto refused = std::make_error_code(std::errc::permission_denied);
    for (const char* name : {"a.txt", "b.dll"}) {
        SCOPED_TRACE(name);
        // The first file call is the delete itself. For a.txt the refusal is final; for b.dll it
        // leads on to the move, which then fails as well.
        Files::FailingCall failing(1, refused);
        EXPECT_THROW(ModScan::Delete(tree_.Path(std::string("Patch/") + name), PatchPath()), std::system_error);
        EXPECT_TRUE(Has(name));
    }
    // Delete reports through the exception alone and leaves the logging to its caller.
    EXPECT_TRUE(log_.Lines().empty());
}

// The whole ending .dll.old has to match: c.dll.older goes on after it, d.dll is a DLL still in
// its place, and e.old was never one.
TEST_F(ScanTest, DeleteOldDllsTakesAnyLetterCaseAtAnyDepthAndNothingElse) {
    Put("A.dll.old", "1");
    Put("Mod/Sub/B.DLL.OLD", "2");
    Put("Mod/c.dll.older", "3");
    Put("Mod/d.dll", "4");
    Put("Mod/e.old", "5");
    ModScan::DeleteOldDlls(Game());
    EXPECT_FALSE(Has("A.dll.old"));
    EXPECT_FALSE(Has("Mod/Sub/B.DLL.OLD"));
    EXPECT_TRUE(Has("Mod/c.dll.older"));
    EXPECT_TRUE(Has("Mod/d.dll"));
    EXPECT_TRUE(Has("Mod/e.old"));
    EXPECT_EQ(log_.Lines().size(), 2u);
}

TEST_F(ScanTest, DeleteOldDllsWithoutAPatchFolderDoesNothing) {
    // No file was put before this, so there is no Patch to walk. That is a normal state, which
    // neither throws nor logs.
    ModScan::DeleteOldDlls(Game());
    EXPECT_TRUE(log_.Lines().empty());
}

}  // namespace
}  // namespace qw::test
