// Case and hidden-entry rules of the Patch folder on a file system that tells case apart.
#include <gtest/gtest.h>

#include "mods/local/PatchFolder.h"
#include "support/GameFolderFixture.h"

namespace qw {
namespace {

using test::TempTree;

TEST(PatchFolderCaseSensitive, AnExactSpellingWinsOverOthers) {
    TempTree tree;
    tree.Folder("patch");
    tree.Folder("Patch");
    tree.Folder("PATCH");
    // All three folders can exist side by side here, so the answer must not depend on which one
    // the directory listing happens to give first.
    EXPECT_EQ(PatchFolder::PathOf(tree.Path()), tree.Path("Patch"));
    tree.File("Patch/mymod/a.rb");
    tree.File("Patch/MyMod/b.rb");
    EXPECT_EQ(PatchFolder::Resolve(tree.Path("Patch"), "MyMod/b.rb"), tree.Path("Patch/MyMod/b.rb"));
    // Each part of the path is matched on its own: "mymod" has an exact match and so beats
    // "MyMod", while "A.RB" has none and falls back to a.rb, which differs only in case.
    EXPECT_EQ(PatchFolder::Resolve(tree.Path("Patch"), "mymod/A.RB"), tree.Path("Patch/mymod/a.rb"));
}

TEST(PatchFolderCaseSensitive, TheModsOfALowerCasePatchFolderAreFound) {
    TempTree tree;
    tree.File("patch/Tool.rb");
    tree.File("patch/MyMod/main.rb");
    EXPECT_EQ(PatchFolder::ModNames(tree.Path()), (std::vector<std::string>{"MyMod", "Tool"}));
}

TEST(PatchFolderCaseSensitive, ModNamesOfOneNameInTwoSpellingsKeepTheFirst) {
    TempTree tree;
    tree.File("Patch/Mod.rb");
    tree.File("Patch/MOD.rb");
    tree.File("Patch/mod/x.rb");
    auto names = PatchFolder::ModNames(tree.Path());
    ASSERT_EQ(names.size(), 1u);
    // The file system lists Mod.rb and MOD.rb in no fixed order, so either spelling may be the one
    // kept, but the folder's "mod" must not be.
    EXPECT_TRUE(names[0] == "Mod" || names[0] == "MOD") << names[0];  // scripts come before folders
}

TEST(PatchFolderNames, NamesWindowsWouldAlterAreLeftOutWithALine) {
    TempTree tree;
    test::GameLog log(tree);
    // One name for each rule: a trailing dot, a trailing blank, a leading blank and a Windows
    // device name, with Fine.rb as the one that passes.
    for (const char* file :
         {"Patch/Dots./main.rb", "Patch/Blank .rb", "Patch/ Lead.rb", "Patch/nul.rb", "Patch/Fine.rb"}) {
        tree.File(file);
    }
    EXPECT_EQ(PatchFolder::ModNames(tree.Path()), (std::vector<std::string>{"Fine"}));
    const std::string why = " is left out of the mods: rename it without \"=\" and trailing dots or spaces";
    // The lines come in byte order of the names, blank before "B", "D" and "n", so the folder
    // "Dots." stands among the scripts.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Patch/ Lead" + why, "Patch/Blank " + why,
                                                     "Patch/Dots." + why, "Patch/nul" + why}));
}

TEST(PatchFolderHidden, HiddenEntriesMakeNoModFolder) {
    struct Case {
        const char* file;
        bool mod;
    };
    // The path with ".." needs the hidden folder .Sub.d to exist but puts Main.rb directly into
    // Mod, so a hidden folder beside a visible script does no harm.
    for (const Case& c : {Case{".secret.rb", false}, Case{".git/hooks/x.rb", false}, Case{"Sub/.x.rb", false},
                          Case{"Sub/.cache/x.rb", false}, Case{".Sub.d/../Main.rb", true},
                          // Name patterns tell case apart here, so a script spelled .RB does not count.
                          Case{"Main.RB", false}, Case{"Sub/Main.Rb", false}}) {
        // A new tree for each case keeps a script of an earlier case from counting in a later one.
        TempTree tree;
        tree.File(std::string("Mod/") + c.file);
        EXPECT_EQ(PatchFolder::HoldsOwnScript(tree.Path("Mod")), c.mod) << c.file;
    }
}

TEST(PatchFolderHidden, HiddenScriptsDirectlyInPatchAreMods) {
    TempTree tree;
    tree.File("Patch/.Early.rb");
    tree.File("Patch/Upper.RB");
    tree.File("Patch/.Folder/x.rb");
    tree.File("Patch/Plain/.x.rb");
    // Directly in Patch, a leading dot or the ending .RB does not exclude an entry. Plain is
    // missing because the hidden rule does hold inside a mod folder, and its one script is hidden.
    EXPECT_EQ(PatchFolder::ModNames(tree.Path()), (std::vector<std::string>{".Early", ".Folder", "Upper"}));
}

TEST(PatchFolderHidden, LinksBelowAModFolderAreNotWalkedInto) {
    TempTree tree;
    tree.File("Elsewhere/x.rb");
    tree.Folder("Patch/Mod/Sub");
    std::filesystem::create_directory_symlink(tree.Fs("Elsewhere"), tree.Fs("Patch/Mod/Sub/Link"));
    // The only script can be reached through the link alone, so finding it would mean the link had
    // been followed.
    EXPECT_FALSE(PatchFolder::HoldsOwnScript(tree.Path("Patch/Mod")));
    // A loop of links ends.
    tree.Folder("Patch/Loop/Sub");
    std::filesystem::create_directory_symlink(tree.Fs("Patch/Loop"), tree.Fs("Patch/Loop/Sub/Again"));
    EXPECT_FALSE(PatchFolder::HoldsOwnScript(tree.Path("Patch/Loop")));
    // A mod folder that is itself a link is listed like any folder.
    std::filesystem::create_directory_symlink(tree.Fs("Elsewhere"), tree.Fs("Patch/Linked"));
    // Mod and Loop still hold no script of their own, which leaves Linked, whose target holds
    // x.rb.
    EXPECT_EQ(PatchFolder::ModNames(tree.Path()), (std::vector<std::string>{"Linked"}));
}

}  // namespace
}  // namespace qw
