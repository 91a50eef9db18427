/*
 * Covers the rules for names and paths below a game's Patch folder, first on plain text and then
 * on real folders. The text part settles which names a mod may have, which paths are refused and
 * by which rule, and what a package or a list of paths is called. The disk part matches names to
 * the spelling found there without regard to letter case. ModNames brings these together: it
 * collects scripts and the folders that hold scripts of their own, leaves out names that are not
 * allowed, merges names that differ only in case, and sorts the rest.
 */
#include "mods/local/PatchFolder.h"

#include <gtest/gtest.h>

#include <map>

#include "support/GameFolderFixture.h"

namespace qw {
namespace {

using test::TempTree;

struct NameCase {
    std::string name;
    bool allowed;
};

class PatchFolderIsName : public testing::TestWithParam<NameCase> {};

TEST_P(PatchFolderIsName, AllowsOnlyNamesTheLoaderAndWindowsKeep) {
    EXPECT_EQ(PatchFolder::IsName(GetParam().name), GetParam().allowed) << GetParam().name;
}

// Four bytes in UTF-8 but two units in UTF-16: with 78 letters it makes 80 and passes, with 79 it
// makes 81 and fails.
const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units

// Device names are refused with an extension too, as "Aux.rb" and "com1.x" show, but only as the
// whole stem: "COM10" and "CONSOLE" pass. The loader's and the library's names are reserved in any
// letter case, while longer names that begin with them are free. The name with a NUL needs its
// explicit length, or it would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Names, PatchFolderIsName,
    testing::Values(NameCase{"", false}, NameCase{std::string(80, 'a'), true},
                    NameCase{std::string(81, 'a'), false},
                    // The length counts UTF-16 code units, as the loader's side does.
                    NameCase{std::string(78, 'a') + kSmile, true},
                    NameCase{std::string(79, 'a') + kSmile, false}, NameCase{"\xC3\xA9t\xC3\xA9", true},
                    NameCase{"bad=name", false}, NameCase{"a\\b", false}, NameCase{"a/b", false},
                    NameCase{std::string("a\0b", 3), false}, NameCase{"mod.", false}, NameCase{"mod ", false},
                    NameCase{" mod", false}, NameCase{"...", false}, NameCase{".mod", true},
                    NameCase{"nul", false}, NameCase{"Aux.rb", false}, NameCase{"com1.x", false},
                    NameCase{"LPT9.x", false}, NameCase{"COM10", true}, NameCase{"CONSOLE", true},
                    NameCase{"patch", false}, NameCase{"QUILLWORK", false}, NameCase{"!quillwork", false},
                    NameCase{"Patch2", true}, NameCase{"Quillwork Extras", true}));

struct RefusalCase {
    std::string path;
    std::optional<std::string_view> ordinary;   // the refusal for any mod
    std::optional<std::string_view> framework;  // the refusal for the library's own entry
};

class PatchFolderRefusalOf : public testing::TestWithParam<RefusalCase> {};

// The flag lifts only the refusals for the loader's and the library's own files. Outside and
// NotKept hold for the framework as well and are tested earlier: "Quillwork./Install.ini" is
// NotKept and not the library's, and "Patch.rb::$DATA" is already Outside because of its colon.
TEST_P(PatchFolderRefusalOf, GivesTheFirstRuleThatHits) {
    const RefusalCase& c = GetParam();
    EXPECT_EQ(PatchFolder::RefusalOf(c.path, false), c.ordinary) << c.path;
    EXPECT_EQ(PatchFolder::RefusalOf(c.path, true), c.framework) << c.path << " (framework)";
}

constexpr auto kOutside = PatchFolder::Outside;
constexpr auto kNotKept = PatchFolder::NotKept;
constexpr auto kLoader = PatchFolder::LoaderRefusal;
constexpr auto kOwn = PatchFolder::FrameworkRefusal;
// An empty optional, meaning that no rule refuses the path.
constexpr std::optional<std::string_view> kFine;

// Protection depends on the place: "Patch.rb" is the loader's only at the top, so "Sub/Patch.rb"
// is fine, and "Quillwork" counts only as the first part. Backslashes separate parts just as
// slashes do. A tilde is refused when a digit follows, as in "PATCH~1.RB" or "a~2b.png", because
// Windows short names look like that; "~readme.txt" and "a~b.rb" stay ordinary.
INSTANTIATE_TEST_SUITE_P(
    Paths, PatchFolderRefusalOf,
    testing::Values(
        // Outside the folder, whoever writes.
        RefusalCase{"C:/Windows/x.dll", kOutside, kOutside},
        RefusalCase{"Mod/x.rb:stream", kOutside, kOutside}, RefusalCase{"Mod/../x.rb", kOutside, kOutside},
        RefusalCase{"Mod//x.rb", kOutside, kOutside}, RefusalCase{"Mod/ . /x.rb", kOutside, kOutside},
        RefusalCase{"/x.rb", kOutside, kOutside}, RefusalCase{"Mod/", kOutside, kOutside},
        RefusalCase{"Mod\\..\\..\\x.rb", kOutside, kOutside},
        RefusalCase{"\xE3\x80\x80..\xE3\x80\x80/x.rb", kOutside,
                    kOutside},  // dots between ideographic blanks
        RefusalCase{"", kOutside, kOutside},
        // The game's loader and the library's own files.
        RefusalCase{"patch.RB", kLoader, kFine}, RefusalCase{"Patch.rb", kLoader, kFine},
        RefusalCase{"Sub/Patch.rb", kFine, kFine}, RefusalCase{"!QUILLWORK.rb", kOwn, kFine},
        RefusalCase{"quillwork", kOwn, kFine}, RefusalCase{"Quillwork/Mods.ini", kOwn, kFine},
        RefusalCase{"Quillwork\\Install.ini", kOwn, kFine}, RefusalCase{"Mod/Quillwork/x.rb", kFine, kFine},
        RefusalCase{"Quillworks/x.rb", kFine, kFine},
        // Spellings that Windows (and Wine) turn into the protected names.
        RefusalCase{"Quillwork./Install.ini", kNotKept, kNotKept},
        RefusalCase{"Patch.rb.", kNotKept, kNotKept}, RefusalCase{"!Quillwork.rb ", kNotKept, kNotKept},
        RefusalCase{"Patch.rb. .", kNotKept, kNotKept},
        RefusalCase{"Quillwork /Mods.ini", kNotKept, kNotKept}, RefusalCase{"PATCH~1.RB", kNotKept, kNotKept},
        RefusalCase{"QUILLW~1/Install.ini", kNotKept, kNotKept},
        RefusalCase{"Patch.rb::$DATA", kOutside, kOutside},
        // Upper-casing makes these the protected names on Windows, although they fold apart.
        RefusalCase{"Qu\xC4\xB1llwork/Install.ini", kOwn, kFine},  // dotless i
        RefusalCase{"!Qu\xC4\xB1llwork.rb", kOwn, kFine},
        RefusalCase{"Quillwor\xE2\x84\xAA/Mods.ini", kOwn, kFine},  // Kelvin sign
        // Other names Windows does not keep as written.
        RefusalCase{"Mod/file.", kNotKept, kNotKept}, RefusalCase{"Mod /x.rb", kNotKept, kNotKept},
        RefusalCase{"CON", kNotKept, kNotKept}, RefusalCase{"Mod/con.txt", kNotKept, kNotKept},
        RefusalCase{"Mod/Nul.rb", kNotKept, kNotKept}, RefusalCase{"aux .txt", kNotKept, kNotKept},
        RefusalCase{"LPT9/x.rb", kNotKept, kNotKept}, RefusalCase{"Mod/COM\xC2\xB9.rb", kNotKept, kNotKept},
        RefusalCase{"Mod/conout$", kNotKept, kNotKept}, RefusalCase{"Mod/a<b", kNotKept, kNotKept},
        RefusalCase{"Mod/a>b", kNotKept, kNotKept}, RefusalCase{"Mod/a\"b", kNotKept, kNotKept},
        RefusalCase{"Mod/a|b", kNotKept, kNotKept}, RefusalCase{"Mod/a?b", kNotKept, kNotKept},
        RefusalCase{"Mod/*.rb", kNotKept, kNotKept}, RefusalCase{"Mod/a\tb.rb", kNotKept, kNotKept},
        RefusalCase{"Mod/a\x01.rb", kNotKept, kNotKept}, RefusalCase{"Mod/a\x7F", kNotKept, kNotKept},
        RefusalCase{"Mod/a~2b.png", kNotKept, kNotKept},
        // Ordinary names.
        RefusalCase{"MyMod/Main.rb", kFine, kFine}, RefusalCase{"MyMod/.hidden", kFine, kFine},
        RefusalCase{"Mod/ leading.txt", kFine, kFine}, RefusalCase{"COM10.rb", kFine, kFine},
        RefusalCase{"Mod/CONSOLE.rb", kFine, kFine}, RefusalCase{"Mod/~readme.txt", kFine, kFine},
        RefusalCase{"Mod/a~b.rb", kFine, kFine}, RefusalCase{"Mod/a..b.rb", kFine, kFine},
        RefusalCase{"Mod/\xC3\xA9t\xC3\xA9.png", kFine, kFine}));

TEST(PatchFolder, ScriptsAndFrameworkFiles) {
    struct Case {
        const char* path;
        bool script;
        bool framework_file;
    };
    // "Quillwork" alone is no framework file, since a path must lead to something below that
    // folder, although RefusalOf does refuse the bare name. The two questions are independent:
    // "!quillwork.rb" is both a script and a framework file, and "Quillwork/x.png" only the
    // latter.
    for (const Case& c : {Case{"a.rb", true, false}, Case{".rb", true, false}, Case{"A.RB", true, false},
                          Case{"rb", false, false}, Case{"a.rbx", false, false}, Case{"a.r", false, false},
                          Case{"!quillwork.rb", true, true}, Case{"Quillwork/x.png", false, true},
                          Case{"quillwork/Cache/site.json", false, true}, Case{"Quillwork", false, false},
                          Case{"Quillworks/x.rb", true, false}, Case{"Mod/Quillwork/x.png", false, false}}) {
        EXPECT_EQ(PatchFolder::IsScript(c.path), c.script) << c.path;
        EXPECT_EQ(PatchFolder::IsFrameworkFile(c.path), c.framework_file) << c.path;
    }
}

TEST(PatchFolder, SameIgnoresCaseByFolding) {
    EXPECT_TRUE(PatchFolder::Same("MyMod", "mymod"));
    EXPECT_TRUE(PatchFolder::Same("\xC3\x84rger", "\xC3\xA4RGER"));                          // Ärger, äRGER
    // The last letter of the second word is the final sigma, a lower-case letter of its own.
    // Folding maps it and the ordinary sigma to one letter, which lower-casing both sides would
    // not do.
    EXPECT_TRUE(PatchFolder::Same("\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"));  // ΣΑΣ, σας
    EXPECT_FALSE(PatchFolder::Same("Mod", "Mod "));
}

struct NameOfCase {
    std::vector<std::string> files;
    std::string name;
};

class PatchFolderNameOf : public testing::TestWithParam<NameOfCase> {};

TEST_P(PatchFolderNameOf, IsTheLoadersNameOfThePackage) {
    std::map<std::string, std::string> files;
    for (const std::string& path : GetParam().files) {
        // The same value for each path, so the name can come only from the paths and the key.
        files[path] = "hash";
    }
    EXPECT_EQ(PatchFolder::NameOf("key", files), GetParam().name);
}

// The library's script decides first, giving "Quillwork" even beside Mod.rb. Next comes a script
// with a folder of the same name, so "B.rb" with "b/x.png" gives "B" in the script's spelling, and
// then a script that stands alone. Without scripts the first folder by name is taken. The map
// sorts "a-b/x.png" before "a/y.png", as "-" comes before "/", yet the answer is "a": folder names
// are compared, not whole paths. Otherwise the key remains.
INSTANTIATE_TEST_SUITE_P(Packages, PatchFolderNameOf,
                         testing::Values(NameOfCase{{"A.rb", "B.rb"}, "key"},
                                         NameOfCase{{"B.rb", "b/x.png", "A.rb"}, "B"},
                                         NameOfCase{{"Tool.rb"}, "Tool"},
                                         NameOfCase{{"Data/x.png", "Art/y.png"}, "Art"},
                                         NameOfCase{{"Art\\y.png", "Data\\x.png"}, "Art"},
                                         NameOfCase{{"a-b/x.png", "a/y.png"}, "a"}, NameOfCase{{}, "key"},
                                         NameOfCase{{"readme.txt"}, "key"},
                                         NameOfCase{{"Mod.rb", "Mod/x.png", "!quillwork.rb"}, "Quillwork"}));

TEST(PatchFolder, RowsAreTheScriptsAndFoldersTheLoaderLists) {
    std::vector<std::string> paths = {"X.rb",         "Y/a.rb", "Y/Sub/b.rb",        "Z/Patch/c.rb",
                                      "W/readme.txt", "y/c.rb", "V/patch/deep/d.rb", "b.RB",
                                      "U/Patch"};
    // "y/c.rb" joins the row of "Y", which came first and keeps its spelling. Z and V have scripts
    // only below a Patch folder of their own, W has none, and "U/Patch" is no script. Sorting
    // ignores case; by bytes "b" would come last.
    EXPECT_EQ(PatchFolder::RowsOf(paths), (std::vector<std::string>{"b", "X", "Y"}));
    EXPECT_TRUE(PatchFolder::RowsOf({}).empty());
}

// Real folders: the Patch folder of a game in a temporary folder.
class PatchFolderOnDisk : public testing::Test {
protected:
    TempTree tree_;
};

TEST_F(PatchFolderOnDisk, ResolveTakesEachPartsSpellingOnDisk) {
    tree_.File("Patch/MyMod/main.rb");
    std::string patch = tree_.Path("Patch");
    // Each part is looked up in the folder found for the part before it, so both "mymod" and
    // "Main.rb" take the spelling on disk.
    EXPECT_EQ(PatchFolder::Resolve(patch, "mymod/Main.rb"), tree_.Path("Patch/MyMod/main.rb"));
    EXPECT_EQ(PatchFolder::Resolve(patch, "\\mymod\\\\Main.rb/"), tree_.Path("Patch/MyMod/main.rb"));
    // From the first part that is not on disk, the rest stays as given, so a path for a new file
    // still lands in the existing MyMod.
    EXPECT_EQ(PatchFolder::Resolve(patch, "mymod/New/x.rb"), tree_.Path("Patch/MyMod/New/x.rb"));
    EXPECT_EQ(PatchFolder::Resolve(patch, "Other/Main.rb"), tree_.Path("Patch/Other/Main.rb"));
    EXPECT_EQ(PatchFolder::Resolve(patch, ""), patch);
}

TEST_F(PatchFolderOnDisk, SpelledInFindsHiddenEntriesAndKeepsUnknownNames) {
    tree_.File("Patch/.Hidden.rb");
    tree_.File("Patch/Notes.TXT");
    std::string patch = tree_.Path("Patch");
    EXPECT_EQ(PatchFolder::SpelledIn(patch, ".hidden.RB"), ".Hidden.rb");
    EXPECT_EQ(PatchFolder::SpelledIn(patch, "notes.txt"), "Notes.TXT");
    EXPECT_EQ(PatchFolder::SpelledIn(patch, "absent.rb"), "absent.rb");
    // A folder that does not exist is no error: there is nothing to match, so the name comes back
    // unchanged.
    EXPECT_EQ(PatchFolder::SpelledIn(tree_.Path("Missing"), "notes.txt"), "notes.txt");
    // A file where a folder is expected lists nothing and keeps the name.
    EXPECT_EQ(PatchFolder::SpelledIn(tree_.Path("Patch/Notes.TXT"), "x"), "x");
}

TEST_F(PatchFolderOnDisk, PathOfFindsTheModsFolderAsSpelledOnDisk) {
    // Asked before any such folder exists, so the answer is the default spelling. Creating "patch"
    // first would hide this case.
    EXPECT_EQ(PatchFolder::PathOf(tree_.Path()), tree_.Path("Patch"));
    tree_.Folder("patch");
    EXPECT_EQ(PatchFolder::PathOf(tree_.Path()), tree_.Path("patch"));
    EXPECT_EQ(PatchFolder::PathOf(tree_.Path() + "/"), tree_.Path("patch"));
    EXPECT_EQ(PatchFolder::PathOf(tree_.Path("patch/..")), tree_.Path("patch"));
}

TEST_F(PatchFolderOnDisk, HoldsOwnScriptLooksBelowEveryFolderButPatch) {
    struct Case {
        const char* file;
        bool mod;
    };
    for (const Case& c : {Case{"Main.rb", true}, Case{"Sub/Deep/x.rb", true}, Case{"Sub/Patch/x.rb", true},
                          Case{"Patch/x.rb", false}, Case{"patch/x.rb", false}, Case{"readme.txt", false},
                          Case{"Sub/x.rbx", false}, Case{"Sub/rb", false}}) {
        // A new tree for each case, or a script left by an earlier one would make the later ones
        // true.
        TempTree tree;
        tree.File(std::string("Mod/") + c.file);
        EXPECT_EQ(PatchFolder::HoldsOwnScript(tree.Path("Mod")), c.mod) << c.file;
    }
    tree_.Folder("Empty");
    EXPECT_FALSE(PatchFolder::HoldsOwnScript(tree_.Path("Empty")));
    EXPECT_FALSE(PatchFolder::HoldsOwnScript(tree_.Path("Missing")));
}

TEST_F(PatchFolderOnDisk, ModNamesAreTheScriptsAndModFoldersOfPatch) {
    tree_.File("Patch/A.rb");
    tree_.File("Patch/a/inside.rb");
    tree_.File("Patch/Patch.rb");
    tree_.File("Patch/!Quillwork.rb");
    tree_.File("Patch/Quillwork/Mods.ini");
    tree_.File("Patch/Quillwork/Boot.rb");
    tree_.File("Patch/bad=name.rb");
    tree_.File("Patch/notes.txt");
    tree_.Folder("Patch/Empty");
    tree_.File("Patch/Art/picture.png");
    // A.rb and the folder a are one mod under the spelling "A". Patch and both Quillwork entries
    // are reserved, "bad=name" is not allowed, notes.txt is no script, and Empty and Art hold
    // none.
    EXPECT_EQ(PatchFolder::ModNames(tree_.Path()), (std::vector<std::string>{"A"}));
}

TEST_F(PatchFolderOnDisk, ModNamesAreSortedIgnoringCase) {
    for (const char* file : {"Patch/zeta.rb", "Patch/Beta.rb", "Patch/alpha/x.rb", "Patch/Gamma/Sub/y.rb"}) {
        tree_.File(file);
    }
    // Byte order would put Beta and Gamma before alpha. Gamma also shows that a script deeper down
    // is enough to make a folder a mod.
    EXPECT_EQ(PatchFolder::ModNames(tree_.Path()),
              (std::vector<std::string>{"alpha", "Beta", "Gamma", "zeta"}));
}

TEST_F(PatchFolderOnDisk, ModNamesOfAGameWithoutPatchIsEmpty) {
    EXPECT_TRUE(PatchFolder::ModNames(tree_.Path()).empty());
    tree_.File("Patch");  // a file, not a folder
    EXPECT_TRUE(PatchFolder::ModNames(tree_.Path()).empty());
}

class PatchFolderLog : public testing::Test {
protected:
    TempTree tree_;
    // Has to be declared after tree_: members are built in the order of declaration, and the log
    // is built from the tree.
    test::GameLog log_{tree_};
};

TEST_F(PatchFolderLog, NamesLeftOutOfTheModsAreLoggedButTheLibrarysOwnAreNot) {
    for (const char* file : {"Patch/Patch.rb", "Patch/!Quillwork.rb", "Patch/Quillwork/Boot.rb",
                             "Patch/bad=name.rb", "Patch/a=b/main.rb", "Patch/Good.rb"}) {
        tree_.File(file);
    }
    EXPECT_EQ(PatchFolder::ModNames(tree_.Path()), (std::vector<std::string>{"Good"}));
    // Comparing the whole log also proves the silence about Patch and Quillwork. The lines come in
    // sorted order, not in the order the files were made, and name the script without its
    // extension.
    EXPECT_EQ(log_.Lines(),
              (std::vector<std::string>{
                  "Patch/a=b is left out of the mods: rename it without \"=\" and trailing dots or spaces",
                  "Patch/bad=name is left out of the mods: rename it without \"=\" and trailing dots or "
                  "spaces"}));
}

}  // namespace
}  // namespace qw
