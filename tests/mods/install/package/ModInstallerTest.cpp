/*
 * Checks what an install round leaves on disk, both when it succeeds and when it is stopped
 * halfway. Tests pair catalogue mods with package bytes and pass them to Run, which gives the
 * installer a lookup in place of a download; afterwards they read back the Patch folder, the log
 * and the temporary folder. The later tests lay one reference tree, count the file steps of a full
 * round, then repeat the round with one step failing at a time. There the order matters: lay the
 * tree and take the snapshot before arming a fault, and read the result once the fault is out of
 * scope.
 */
#include "mods/install/package/ModInstaller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "mods/install/package/InstallerRound.h"
#include "mods/install/package/InvalidPackageException.h"
#include "runtime/Files.h"
#include "support/GameFolderFixture.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

#ifndef _WIN32
#include "support/ChildRun_posix.h"
#endif

namespace qw {
namespace {

using test::Entries;
using test::GameLog;
using test::MakeMod;
using test::MakeZip;
using test::Older;
using test::TempTree;
using test::TreeOf;
namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
    return test::ReadFile(std::string(QW_TEST_DATA_DIR) + "/mods/install/package/zips/" + name);
}

#ifdef _WIN32
// Windows looks at TMP first when asked for the temporary folder and POSIX programs at TMPDIR, so
// redirecting this one variable moves the round's folders into the test's own tree.
constexpr const char* TemporaryVariable = "TMP";
#else
constexpr const char* TemporaryVariable = "TMPDIR";
#endif

// A game folder with its Patch folder in a temporary tree, the round's folders under its own TMPDIR.
class Installer : public testing::Test {
protected:
    // tree_ has to be the first member, since the log, the variable and game_ are all built from
    // its paths, and it is then destroyed last. The variable may name tmp before the folder
    // exists, because no round runs until the constructor is done.
    Installer() : log_(tree_), tmp_(TemporaryVariable, tree_.Path("tmp")) {
        tree_.Folder("tmp");
        tree_.Folder("game/Patch");
    }

    std::string Game() const { return test::Utf8Text(game_); }
    fs::path PatchFs() const { return game_ / "Patch"; }
    void Put(const std::string& relative, const std::string& bytes) const {
        test::WriteFile(PatchFs() / test::Utf8Path(relative), bytes);
    }
    std::string Get(const std::string& relative) const { return test::ReadFile(PatchFs() / test::Utf8Path(relative)); }

    // Installs the mods, each with its own package; `waiting` names the folders to stage.
    std::vector<std::string> Run(const std::vector<std::pair<CatalogMod, std::string>>& packages,
                                 const ModInstaller::PathSet& waiting = {}) {
        // Keeps the order of the packages, which the tests on the returned list of written files
        // rely on.
        std::vector<ModInstaller::RoundMod> mods;
        for (const auto& [mod, bytes] : packages) {
            mods.push_back({mod, mod.name});
        }
        return ModInstaller::Install(
            mods,
            [&](const CatalogMod& mod) {
                // Finds the package by the mod's key, so mods of one round need different keys;
                // with equal ones both would get the first one's bytes. The empty string after the
                // loop only answers a key that was not passed in.
                for (const auto& [one, bytes] : packages) {
                    if (one.key == mod.key) {
                        return bytes;
                    }
                }
                return std::string();
            },
            Game(), waiting);
    }

    // The round folders left in TMPDIR.
    int RoundsLeft() const {
        // Looks only at the top level of tmp and counts names with the round prefix, so other
        // temporary files do not matter. The iterator throws if tmp is missing.
        int count = 0;
        for (const auto& entry : fs::directory_iterator(tree_.Fs("tmp"))) {
            count += entry.path().filename().string().starts_with(ModInstaller::RoundPrefix) ? 1 : 0;
        }
        return count;
    }

    TempTree tree_;
    GameLog log_;
    test::ScopedVariable tmp_;
    fs::path game_ = tree_.Fs("game");
};

// --- package checks -----------------------------------------------------------------------------

const std::string Script = "puts 'menus'\n";
const std::string Text = "a text\n";

// One package held against one catalogue listing. The fields are filled by position, so a new one
// belongs at the end with a default, or the rows below shift.
struct CheckCase {
    const char* what;
    Entries package;  // empty: `single` is the package, one script
    Entries catalogue;
    std::string error;               // empty for success
    Entries written = {};            // relative to Patch, with the bytes installed
    std::string single = {};
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure, in place of a
// dump of the struct's bytes.
void PrintTo(const CheckCase& row, std::ostream* out) {
    *out << row.what;
}

// Installer already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class InstallerChecks : public Installer, public testing::WithParamInterface<CheckCase> {};

TEST_P(InstallerChecks, InstallOnlyWhatTheCatalogueListsUnchanged) {
    const CheckCase& row = GetParam();
    // A row is a lone script only if it has no package entries and does have `single`. With
    // package {} and single Script this gives false, and the script's bytes are sent as they are;
    // a row with both empty would be sent as a ZIP without entries.
    const bool archive = row.package.size() > 0 || row.single.empty();
    CatalogMod mod = MakeMod("Menus", "1.0", row.catalogue, archive);
    const std::string bytes = archive ? MakeZip(row.package) : row.single;
    if (row.error.empty()) {
        Run({{mod, bytes}});
        // Compares only the files the row names. That nothing else was written is checked on the
        // whole tree in LeftOutEntriesAreLoggedAndNotWritten.
        for (const auto& [path, content] : row.written) {
            EXPECT_EQ(Get(path), content) << path;
        }
    } else {
        try {
            Run({{mod, bytes}});
            // Reached only if Run did not throw. An exception of another type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << "installed";
        } catch (const InvalidPackageException& failure) {
            EXPECT_EQ(failure.what(), row.error);
            EXPECT_EQ(failure.Why(), InvalidPackageException::Reason::Mismatch);
        }
        // Not even an empty folder may remain, as TreeOf lists folders too.
        EXPECT_EQ(TreeOf(PatchFs()).size(), 0u);
    }
    // Seen from game/Patch, ../evil.rb would land in game and ../../evil.rb in the root of the
    // tree. Both places are checked after successes as well, since one row has such entries
    // unlisted and still installs.
    EXPECT_FALSE(tree_.Exists("game/evil.rb"));
    EXPECT_FALSE(tree_.Exists("evil.rb"));
    EXPECT_EQ(RoundsLeft(), 0);
}

// Rows read: name, package, catalogue, error, files written, single script. Paths are compared
// after a leading Patch/ is dropped and backslashes are turned, so Patch/a.rb and a.rb are one key
// and are refused as a duplicate even with equal bytes, while a repeated folder entry is accepted.
// Carriage returns are overlooked in scripts only: "puts 1\r\n" passes for a listed "puts 1\n" and
// is installed with its \r, but the same difference in a .txt is a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Packages, InstallerChecks,
    testing::Values(
        CheckCase{"plain", {{"Menus/a.rb", Script}, {"Menus/b.txt", Text}},
                  {{"Menus/a.rb", Script}, {"Menus/b.txt", Text}}, "",
                  {{"Menus/a.rb", Script}, {"Menus/b.txt", Text}}},
        CheckCase{"a Patch/ prefix in any case", {{"Patch/Menus/a.rb", Script}, {"PATCH/Menus/b.txt", Text}},
                  {{"Menus/a.rb", Script}, {"Menus/b.txt", Text}}, "",
                  {{"Menus/a.rb", Script}, {"Menus/b.txt", Text}}},
        CheckCase{"backslashes", {{"Patch\\Menus\\a.rb", Script}}, {{"Menus/a.rb", Script}}, "",
                  {{"Menus/a.rb", Script}}},
        CheckCase{"one key twice", {{"Patch/a.rb", Script}, {"a.rb", Script}}, {{"a.rb", Script}},
                  "Menus holds a.rb twice."},
        CheckCase{"a folder entry twice", {{"Menus/", ""}, {"Patch/Menus/", ""}, {"Menus/a.rb", Script}},
                  {{"Menus/a.rb", Script}}, "", {{"Menus/a.rb", Script}}},
        CheckCase{"letter case tells keys apart", {{"Menus/A.rb", Text}, {"Menus/a.rb", Script}},
                  {{"Menus/a.rb", Script}}, "", {{"Menus/a.rb", Script}}},
        CheckCase{"a listed path spelled otherwise", {{"Menus/A.rb", Script}}, {{"Menus/a.rb", Script}},
                  "Menus lacks Menus/a.rb."},
        CheckCase{"a changed file", {{"Menus/a.rb", Script + "#"}}, {{"Menus/a.rb", Script}},
                  "Menus/a.rb of Menus differs from the version the website keeps."},
        CheckCase{"a script differing by carriage returns", {{"Menus/a.rb", "puts 1\r\nputs 2\r\n"}},
                  {{"Menus/a.rb", "puts 1\nputs 2\n"}}, "", {{"Menus/a.rb", "puts 1\r\nputs 2\r\n"}}},
        CheckCase{"a text differing by carriage returns", {{"Menus/a.txt", "1\r\n"}}, {{"Menus/a.txt", "1\n"}},
                  "Menus/a.txt of Menus differs from the version the website keeps."},
        CheckCase{"the game's loader", {{"Patch.rb", Script}}, {{"Patch.rb", Script}},
                  "Menus would write Patch.rb, which no mod may write in the Patch folder."},
        CheckCase{"a listed path climbing out", {{"../evil.rb", Script}}, {{"../evil.rb", Script}},
                  "Menus would write ../evil.rb, which no mod may write in the Patch folder."},
        CheckCase{"unlisted entries, climbing ones among them",
                  {{"../evil.rb", Script}, {"../../evil.rb", Script}, {"Menus/a.rb", Script}, {"extra.rb", Script}},
                  {{"Menus/a.rb", Script}}, "", {{"Menus/a.rb", Script}}},
        CheckCase{"a single script", {}, {{"Menus.rb", Script}}, "", {{"Menus.rb", Script}}, Script},
        CheckCase{"a single script under Patch/", {}, {{"Patch/Menus.rb", Script}}, "", {{"Menus.rb", Script}},
                  Script},
        CheckCase{"a single script with carriage returns", {}, {{"Menus.rb", "a\nb\n"}}, "",
                  {{"Menus.rb", "a\r\nb\r\n"}}, "a\r\nb\r\n"},
        CheckCase{"a single script listing two files", {}, {{"Menus.rb", Script}, {"b.rb", Script}},
                  "Menus names no single script.", {}, Script},
        CheckCase{"a single script listed as a text", {}, {{"Menus.txt", Script}},
                  "Menus would not be installed as a script.", {}, Script},
        CheckCase{"a changed single script", {}, {{"Menus.rb", Script}},
                  "Menus differs from the version the website checked. It may just have been updated: try again "
                  "in a minute.",
                  {}, Script + "#"},
        CheckCase{"a single script as the loader", {}, {{"Patch.rb", Script}},
                  "Menus would write Patch.rb, which no mod may write in the Patch folder.", {}, Script}));

TEST_F(Installer, LeftOutEntriesAreLoggedAndNotWritten) {
    // MakeMod's catalogue names only Menus/a.rb, so the climbing entry in the package has no
    // listing to match and is dropped without failing the round.
    CatalogMod mod = MakeMod("Menus", "1.0", {{"Menus/a.rb", Script}});
    Run({{mod, MakeZip({{"../evil.rb", Script}, {"Menus/a.rb", Script}, {"Menus/", ""}})}});
    const auto lines = log_.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "left out ../evil.rb of Menus, which is none of the files the catalog names for Patch"),
              lines.end());
    // Script is 13 bytes: 12 visible characters and spaces, and the newline.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Menus/a.rb of Menus 1.0 matches the catalog, 13 bytes"),
              lines.end());
    EXPECT_EQ(TreeOf(PatchFs()), (std::map<std::string, std::string>{{"Menus", "<folder>"}, {"Menus/a.rb", Script}}));
}

TEST_F(Installer, TheLibraryMayWriteItsOwnFiles) {
    // With Menus as the mod, this same path is refused in the row "the game's loader". The name
    // quillwork is what lifts the ban.
    CatalogMod mod = MakeMod("quillwork", "2.0", {{"Patch.rb", Script}});
    Run({{mod, MakeZip({{"Patch.rb", Script}})}});
    EXPECT_EQ(Get("Patch.rb"), Script);
}

// What the fixtures of zips/make_zips.py hold.
std::string FixtureScript() {
    // 50 lines of 14 bytes, 700 in all. The line ends must stay \r\n, because
    // TheReferenceFixturesInstall compares the installed file with this text byte for byte.
    std::string script;
    for (int i = 0; i < 50; ++i) {
        script += "puts 'hello'\r\n";
    }
    return script;
}

// A fixture file the ZIP reader turns down, with the reason and the full message expected once the
// installer has put the mod's name in.
struct ReaderCase {
    const char* file;
    bool bomb;  // the catalogue lists the fixture's big entry only
    InvalidPackageException::Reason why;
    const char* text;
};

class InstallerReader : public Installer, public testing::WithParamInterface<ReaderCase> {};

TEST_P(InstallerReader, NamesTheModInTheReadersRefusal) {
    // big.bin has to be listed, or it would be an entry the installer leaves out. Its listed
    // contents are empty and could not match a large file, yet the row expects TooLarge and not
    // Mismatch: the size limit has to act before the contents are compared.
    CatalogMod mod = GetParam().bomb ? MakeMod("Menus", "1.0", {{"big.bin", ""}})
                                     : MakeMod("Menus", "1.0", {{"a.rb", FixtureScript()}, {"b.txt", "plain text\n"}});
    try {
        Run({{mod, Fixture(GetParam().file)}});
        ADD_FAILURE() << "installed";
    } catch (const InvalidPackageException& failure) {
        EXPECT_EQ(failure.Why(), GetParam().why);
        EXPECT_EQ(failure.what(), std::string(GetParam().text));
    }
    EXPECT_EQ(TreeOf(PatchFs()).size(), 0u);
    EXPECT_EQ(RoundsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, InstallerReader,
    testing::Values(
        ReaderCase{"not-a-zip.zip", false, InvalidPackageException::Reason::Damaged,
                   "The package of Menus is damaged."},
        ReaderCase{"flipped-crc.zip", false, InvalidPackageException::Reason::Damaged,
                   "The package of Menus is damaged."},
        ReaderCase{"bzip2.zip", false, InvalidPackageException::Reason::Unsupported,
                   "The package of Menus uses a kind of compression the installer cannot read."},
        ReaderCase{"bomb-declared.zip", true, InvalidPackageException::Reason::TooLarge,
                   "The package of Menus unpacks to more than the installer takes."}));

TEST_F(Installer, TheReferenceFixturesInstall) {
    // Lists the same two files as the refused fixtures above, which shows that the listing itself
    // is sound and the refusals come from the archives.
    CatalogMod mod = MakeMod("Menus", "1.0", {{"a.rb", FixtureScript()}, {"b.txt", "plain text\n"}});
    Run({{mod, Fixture("deflated.zip")}});
    EXPECT_EQ(Get("a.rb"), FixtureScript());
    CatalogMod folders = MakeMod("Mod", "1.0", {{"Mod/a.rb", FixtureScript()}, {"Mod/sub/b.txt", "plain text\n"}});
    // Runs over the result of the first install in the same Patch folder, with paths that do not
    // overlap it.
    Run({{folders, Fixture("folders.zip")}});
    EXPECT_EQ(Get("Mod/sub/b.txt"), "plain text\n");
}

// --- old files ----------------------------------------------------------------------------------

TEST_F(Installer, OldFilesUnchangedAreRemovedAndTheOthersKept) {
    const std::string old = "old\n";
    Put("Menus/gone.rb", old);           // unchanged: removed
    Put("Menus/edited.rb", old + "#");   // edited by the player: kept
    Put("Menus/kept.rb", old);           // listed again by the new version: replaced, not removed
    Put("OldMenus/moved.rb", old);       // under an older folder name, unchanged: removed
    Put("Other/shared.rb", old);         // written by another mod of the round: kept
    // Menus/gone.rb stands in both older versions and is logged once, under 1.0, the first to list
    // it. Menus/missing.rb and Patch.rb are listed as old but were never laid on disk, so the
    // round also has to get past old files that are not there.
    CatalogMod mod = MakeMod("Menus", "2.0", {{"Menus/kept.rb", Script}, {"Menus/new.rb", Script}}, true,
                             {Older("1.0", {{"Menus/gone.rb", old},
                                            {"Menus/edited.rb", old},
                                            {"Menus/kept.rb", old},
                                            {"Other/shared.rb", old},
                                            {"Menus/missing.rb", old},
                                            {"Patch.rb", old}}),
                              Older("0.9", {{"OldMenus/moved.rb", old}, {"Menus/gone.rb", old}})});
    CatalogMod other = MakeMod("Other", "1.0", {{"Other/shared.rb", Script}});
    const auto written =
        Run({{mod, MakeZip({{"Menus/kept.rb", Script}, {"Menus/new.rb", Script}})},
             {other, MakeZip({{"Other/shared.rb", Script}})}});
    // OldMenus stays as an empty folder: old files are removed, the folders around them are not.
    EXPECT_EQ(TreeOf(PatchFs()), (std::map<std::string, std::string>{{"Menus", "<folder>"},
                                                                      {"Menus/edited.rb", old + "#"},
                                                                      {"Menus/kept.rb", Script},
                                                                      {"Menus/new.rb", Script},
                                                                      {"OldMenus", "<folder>"},
                                                                      {"Other", "<folder>"},
                                                                      {"Other/shared.rb", Script}}));
    // The returned paths and the log use the platform's separator, while TreeOf and Get work with
    // forward slashes.
    const std::string sep(1, Files::Separator());
    // Files come in the order of the round's mods, and removed files are not part of the list.
    EXPECT_EQ(written, (std::vector<std::string>{"Patch" + sep + "Menus" + sep + "kept.rb",
                                                 "Patch" + sep + "Menus" + sep + "new.rb",
                                                 "Patch" + sep + "Other" + sep + "shared.rb"}));
    const auto lines = log_.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "removed Patch" + sep + "Menus" + sep + "gone.rb, which Menus 1.0 shipped and 2.0 no longer does"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "removed Patch" + sep + "OldMenus" + sep +
                            "moved.rb, which Menus 0.9 shipped and 2.0 no longer does"),
              lines.end());
}

// --- staged mods --------------------------------------------------------------------------------

TEST_F(Installer, AWaitingModIsStagedAndItsOldFilesListed) {
    const std::string old = "old\n";
    Put("Menus/a.rb", old);
    Put("Menus/gone.rb", old);
    Put("Menus/taken.rb", old);
    CatalogMod mod = MakeMod("Menus", "2.0", {{"Menus/a.rb", Script}}, true,
                             {Older("1.0", {{"Menus/a.rb", old}, {"Menus/gone.rb", old}, {"Menus/taken.rb", old}})});
    // Another mod of the round writes a file the staged one shipped before: no "remove" line may name it.
    CatalogMod other = MakeMod("Other", "1.0", {{"Menus/taken.rb", Script}});
    const auto before = TreeOf(PatchFs());
    // The waiting folder is given as "menus" and still holds back the mod in Menus, so the match
    // ignores letter case. Other is not held back, although the file it writes lies in the Menus
    // folder.
    const auto written = Run({{mod, MakeZip({{"Menus/a.rb", Script}})}, {other, MakeZip({{"Menus/taken.rb", Script}})}},
                             {"menus"});
    EXPECT_EQ(Get("Menus/a.rb"), old);
    EXPECT_EQ(Get("Menus/gone.rb"), old);
    EXPECT_EQ(Get("Menus/taken.rb"), Script);
    // Fields are separated by tabs. The number in a file line names the stored copy, here
    // Quillwork/Waiting/0, and the path is where it is to go. Of the three old files only gone.rb
    // gets a remove line: a.rb is in the new version as well, and taken.rb now belongs to Other.
    EXPECT_EQ(Get("Quillwork/Waiting/Waiting.txt"),
              "mod\tMenus\t2.0\nfile\t0\tPatch/Menus/a.rb\nremove\tPatch/Menus/gone.rb\n");
    EXPECT_EQ(Get("Quillwork/Waiting/0"), Script);
    const std::string sep(1, Files::Separator());
    // Files written straight away come before staged ones, although the staged mod is first in the
    // round. A staged file is reported by its target, not by its numbered copy.
    EXPECT_EQ(written, (std::vector<std::string>{"Patch" + sep + "Menus" + sep + "taken.rb",
                                                 "Patch" + sep + "Menus" + sep + "a.rb"}));
    EXPECT_EQ(RoundsLeft(), 0);
}

TEST_F(Installer, WithoutATemporaryFolderTheRoundUsesPatch) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows always has a temporary folder";
#endif
    // Overrides the fixture's variable for this test only. The folder it names is never made,
    // which forces the round to find another place.
    test::ScopedVariable none("TMPDIR", tree_.Path("no such folder"));
    CatalogMod mod = MakeMod("Menus", "1.0", {{"Menus/a.rb", Script}});
    Run({{mod, MakeZip({{"Menus/a.rb", Script}})}});
    EXPECT_EQ(Get("Menus/a.rb"), Script);
    // The fallback folder itself stays; what must be gone is the round's folder within it.
    // RoundsLeft would not notice, as it looks in tmp.
    EXPECT_TRUE(fs::is_empty(tree_.Fs("game/Patch/Quillwork/Temp")));
}

// --- failures -----------------------------------------------------------------------------------

// One reference round: two files replaced (one of them a library), a new file in a new folder, an
// old file to remove, a new single-script mod, and a staged mod, with an earlier staged block.
class InstallerRound : public Installer {
protected:
    const std::string old_ = "old\n";
    // The length is given because a plain C string would end at the zero after MZ. 16 covers the
    // 15 characters written here and the literal's closing zero.
    const std::string library_ = std::string("MZ\0\1old library", 16);

    // Wipes Patch and builds it anew, so every turn of the loops below starts from the same bytes
    // whatever the previous round left. Call it before creating a FailingCall, so that the steps
    // counted are those of the round alone.
    void Lay() {
        std::error_code ignored;
        fs::remove_all(PatchFs(), ignored);
        Put("Menus/a.rb", old_);
        Put("Menus/menus.dll", library_);
        Put("Menus/gone.rb", old_);
        Put("Staged/s.rb", old_);
        // An earlier staged block with number 4 in use: the round has to keep it and choose a free
        // number for its own file.
        Put("Quillwork/Waiting/Waiting.txt", "mod\tEarlier\t1\nfile\t4\tPatch/Earlier.rb\n");
        Put("Quillwork/Waiting/4", Script);
    }

    std::vector<std::pair<CatalogMod, std::string>> Packages() const {
        // The older version lists a.rb and gone.rb but not menus.dll, so the library is replaced
        // without ever having been a listed old file.
        CatalogMod menus = MakeMod("Menus", "2.0",
                                   {{"Menus/a.rb", Script}, {"Menus/menus.dll", "new library"}, {"Menus/sub/c.txt", Text}},
                                   true, {Older("1.0", {{"Menus/a.rb", old_}, {"Menus/gone.rb", old_}})});
        CatalogMod single = MakeMod("Single", "1.0", {{"Single.rb", Script}}, false);
        CatalogMod staged = MakeMod("Staged", "3.0", {{"Staged/s.rb", Script}});
        return {{menus, MakeZip({{"Menus/a.rb", Script}, {"Menus/menus.dll", "new library"}, {"Menus/sub/c.txt", Text}})},
                {single, Script},
                {staged, MakeZip({{"Staged/s.rb", Script}})}};
    }

    std::vector<std::string> RunRound() { return Run(Packages(), {"Staged"}); }

    // The tree after a round whose failures came only where the installer passes them over: an old
    // file it could not read or remove stays, and a library it could not replace moved aside.
    std::map<std::string, std::string> WithoutPassedOver(std::map<std::string, std::string> tree) const {
        // Drops a leftover only while it still holds its original bytes. One that was cut short or
        // overwritten stays in the tree and makes the comparison fail.
        if (tree.contains("Menus/menus.dll.old") && tree["Menus/menus.dll.old"] == library_) {
            tree.erase("Menus/menus.dll.old");
        }
        if (tree.contains("Menus/gone.rb") && tree["Menus/gone.rb"] == old_) {
            tree.erase("Menus/gone.rb");
        }
        return tree;
    }
};

TEST_F(InstallerRound, ReferenceRound) {
    Lay();
    RunRound();
    // The staged file gets number 5, one after the earlier block's 4, and its lines are added
    // behind that block. Staged/s.rb keeps its old bytes, gone.rb has disappeared, and no
    // menus.dll.old is left beside the new library.
    EXPECT_EQ(TreeOf(PatchFs()),
              (std::map<std::string, std::string>{
                  {"Menus", "<folder>"},
                  {"Menus/a.rb", Script},
                  {"Menus/menus.dll", "new library"},
                  {"Menus/sub", "<folder>"},
                  {"Menus/sub/c.txt", Text},
                  {"Single.rb", Script},
                  {"Staged", "<folder>"},
                  {"Staged/s.rb", old_},
                  {"Quillwork", "<folder>"},
                  {"Quillwork/Waiting", "<folder>"},
                  {"Quillwork/Waiting/4", Script},
                  {"Quillwork/Waiting/5", Script},
                  {"Quillwork/Waiting/Waiting.txt",
                   "mod\tEarlier\t1\nfile\t4\tPatch/Earlier.rb\nmod\tStaged\t3.0\nfile\t5\tPatch/Staged/s.rb\n"}}));
    EXPECT_EQ(RoundsLeft(), 0);
}

// The error a failing step reports. The same round is repeated for several kinds, as the installer
// may treat them differently.
struct FaultKind {
    const char* what;
    std::errc error;
};

class InstallerFaults : public InstallerRound, public testing::WithParamInterface<FaultKind> {};

TEST_P(InstallerFaults, EveryFileStepFailingLeavesTheBeforeOrTheAfterState) {
    Lay();
    const auto before = TreeOf(PatchFs());
    int calls = 0;
    {
        // Steps are numbered from 1, so 0 matches none: the round runs through undisturbed and
        // only the count is taken.
        Files::FailingCall count(0, {});
        RunRound();
        calls = count.Calls();
    }
    const auto after = TreeOf(PatchFs());
    // Without a real count the loop below would run few times or not at all and prove nothing.
    ASSERT_GT(calls, 20);
    int failed = 0;
    for (int n = 1; n <= calls; ++n) {
        Lay();
        bool threw = false;
        {
            Files::FailingCall fail(n, std::make_error_code(GetParam().error));
            try {
                // Any exception counts, since the test judges the tree left behind and not how the
                // failure is reported.
                RunRound();
            } catch (...) {
                threw = true;
            }
        }
        failed += threw ? 1 : 0;
        const auto now = TreeOf(PatchFs());
        if (threw) {
            // A round that throws must have undone everything. One that returns may differ from
            // the undisturbed result only by the leftovers WithoutPassedOver removes.
            EXPECT_EQ(now, before) << "call " << n;
        } else {
            EXPECT_EQ(WithoutPassedOver(now), after) << "call " << n;
        }
        EXPECT_EQ(RoundsLeft(), 0) << "call " << n;
    }
    // Guards against faults that are swallowed or never reach the round: with 40 steps, at least
    // 21 of them have to end in an exception.
    EXPECT_GT(failed, calls / 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, InstallerFaults,
                         testing::Values(FaultKind{"io", std::errc::io_error},
                                         FaultKind{"access", std::errc::permission_denied},
                                         FaultKind{"memory", std::errc::not_enough_memory},
                                         FaultKind{"logic", std::errc::invalid_argument}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(InstallerRound, AFailedPutBackKeepsTheOriginals) {
    // The commit fails on a real folder in the way; then each further file step fails in turn.
    const auto lay = [&] {
        Lay();
        tree_.Folder("game/Patch/Quillwork/Waiting/Waiting.txt.tmp");
    };
    // A folder now sits where the list's temporary file is to be written, so the round fails even
    // without an injected fault and has to put its changes back.
    lay();
    const auto before = TreeOf(PatchFs());
    int calls = 0;
    {
        // Since the round fails by itself here, the count includes the steps of the put-back, and
        // the loop below can make those fail too.
        Files::FailingCall count(0, {});
        EXPECT_THROW(RunRound(), std::system_error);
        calls = count.Calls();
    }
    EXPECT_EQ(TreeOf(PatchFs()), before);
    int kept = 0;
    for (int n = 1; n <= calls; ++n) {
        lay();
        {
            Files::FailingCall fail(n, std::make_error_code(std::errc::io_error));
            EXPECT_ANY_THROW(RunRound()) << "call " << n;
        }
        auto now = TreeOf(PatchFs());
        // No round folder left means the put-back went through, so Patch has to equal its earlier
        // state apart from the two harmless remains.
        if (RoundsLeft() == 0) {
            // A put-back may leave the library it moved aside, or a folder it made, still empty.
            now.erase("Menus/menus.dll.old");
            if (now.contains("Menus/sub") && !now.contains("Menus/sub/c.txt")) {
                now.erase("Menus/sub");
            }
            EXPECT_EQ(now, before) << "call " << n;
            continue;
        }
        ++kept;
        // Every original is in Patch or among the backups of the round's folder.
        std::vector<std::string> backups;
        // Backups are gathered by content. Their names are used only to tell them from the other
        // files in the round's folder.
        for (const auto& entry : fs::recursive_directory_iterator(tree_.Fs("tmp"))) {
            if (entry.is_regular_file() && entry.path().filename().string().starts_with("backup-")) {
                backups.push_back(test::ReadFile(entry.path()));
            }
        }
        // Folders are entries of `before` too. No backup holds "<folder>", so each of them must
        // still be in Patch itself.
        for (const auto& [path, bytes] : before) {
            const bool in_patch = now.contains(path) && now.at(path) == bytes;
            const bool backed_up = std::find(backups.begin(), backups.end(), bytes) != backups.end();
            EXPECT_TRUE(in_patch || backed_up) << path << " at call " << n;
        }
        std::error_code ignored;
        // RoundsLeft must start at 0 on the next turn, or a folder kept from this one would be
        // taken for that turn's own.
        for (const auto& entry : fs::directory_iterator(tree_.Fs("tmp"))) {
            fs::remove_all(entry.path(), ignored);
        }
    }
    // At least one step has to make the put-back itself fail; otherwise the branch on backups was
    // never tried.
    EXPECT_GT(kept, 0);
}

#ifndef _WIN32
// A round in a child process that ends at once at file step QW_CRASH_AT, as a crash would.
TEST_F(InstallerRound, DISABLED_CrashesAtAStep) {
    // The DISABLED_ prefix keeps this out of normal runs; the next test starts it by name in a
    // child. All three variables must be set, as getenv returns null for a missing one. The
    // folders replace the child's own, so it works on the tree the parent laid and will inspect.
    game_ = test::Utf8Path(std::getenv("QW_CRASH_GAME"));
    test::ScopedVariable tmp("TMPDIR", std::string(std::getenv("QW_CRASH_TMP")));
    Files::FailingCall crash(std::atoi(std::getenv("QW_CRASH_AT")), {}, false, 0, Files::FailingCall::Then::Crash);
    RunRound();
}

TEST_F(InstallerRound, ACrashAtAnyStepTearsNoTarget) {
    Lay();
    const auto before = TreeOf(PatchFs());
    int calls = 0;
    {
        Files::FailingCall count(0, {});
        RunRound();
        calls = count.Calls();
    }
    const auto after = TreeOf(PatchFs());
    for (int n = 1; n <= calls; ++n) {
        Lay();
        // CrashExit proves that the child stopped at step n. A child that finished the round or
        // failed a check would exit with another code, and the tree would say nothing about a
        // crash.
        ASSERT_EQ(test::RunChildTest("InstallerRound.DISABLED_CrashesAtAStep",
                                     {{"QW_CRASH_AT", std::to_string(n)},
                                      {"QW_CRASH_GAME", Game()},
                                      {"QW_CRASH_TMP", tree_.Path("tmp")}}),
                  Files::FailingCall::CrashExit)
            << "call " << n;
        // Every file holds its bytes of before or of after whole; besides them only files that no
        // loader or scan takes: a new file not yet moved over its target, the list's temporary file
        // and a library moved aside.
        for (const auto& [path, bytes] : TreeOf(PatchFs())) {
            // Judged file by file, so a mixture of old and new files is accepted: after a crash
            // nobody is left to put the round back. What is ruled out is a file with part of its
            // bytes.
            const bool was = before.contains(path) && before.at(path) == bytes;
            const bool will = after.contains(path) && after.at(path) == bytes;
            const bool aside = path.ends_with(ModInstaller::NewSuffix) || path.ends_with("Waiting.txt.tmp") ||
                               path == "Menus/menus.dll.old" || bytes == "<folder>";
            EXPECT_TRUE(was || will || aside) << path << " at call " << n;
        }
        // The child ended without cleaning up, so the parent clears its round folders before the
        // next step.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(tree_.Fs("tmp"))) {
            fs::remove_all(entry.path(), ignored);
        }
    }
}
#endif

// A real obstacle in place of an injected error. Each row fills one of the two paths and leaves
// the other empty, which the test reads as nothing to do.
struct InTheWay {
    const char* what;
    const char* folder;  // a folder made where a file goes
    const char* file;    // a file made where a folder goes
};

class InstallerInTheWay : public InstallerRound, public testing::WithParamInterface<InTheWay> {};

TEST_P(InstallerInTheWay, ARealFailurePutsEverythingBack) {
    Lay();
    if (*GetParam().folder != '\0') {
        tree_.Folder(std::string("game/Patch/") + GetParam().folder);
    }
    if (*GetParam().file != '\0') {
        std::error_code ignored;
        // Lay may already have filled this path, as it does with Quillwork/Waiting; the folder
        // must go before a file can take its name.
        fs::remove_all(tree_.Fs(std::string("game/Patch/") + GetParam().file), ignored);
        Put(GetParam().file, "in the way");
    }
    // Taken with the obstacle in place, so the obstacle too has to survive the put-back.
    const auto before = TreeOf(PatchFs());
    EXPECT_THROW(RunRound(), std::system_error);
    EXPECT_EQ(TreeOf(PatchFs()), before);
    EXPECT_EQ(RoundsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, InstallerInTheWay,
                         testing::Values(InTheWay{"a folder where a new file goes", "Menus/sub/c.txt", ""},
                                         InTheWay{"a file where a new folder goes", "", "Menus/sub"},
                                         InTheWay{"the list's temporary file a folder",
                                                  "Quillwork/Waiting/Waiting.txt.tmp", ""},
                                         InTheWay{"the waiting folder a file", "", "Quillwork/Waiting"}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "the list's temporary file a folder" becomes
                             // the_lists_temporary_file_a_folder.
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
                             return name;
                         });

}  // namespace
}  // namespace qw
