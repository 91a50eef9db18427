/*
 * Checks the path rules of the mod folder on a POSIX system: trimming, finding the game root, and
 * joining a path to it. Most tests pass text in and compare text out, with paths that need not
 * exist; the last one changes the folders kept for the whole process.
 */
#include "runtime/ModFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qw {
namespace {

struct PathCase {
    std::string input;
    std::string expected;
};

// Both kinds of separator are trimmed here. A root keeps exactly one, so "C:\\" with a doubled
// separator shrinks to a single one instead of losing it.
TEST(ModFolderTest, WithoutTrailingSeparatorKeepsARootsOwn) {
    const std::vector<PathCase> cases = {
        {"C:\\G\\", "C:\\G"}, {"/a/b//", "/a/b"}, {"/a/b", "/a/b"},   {"a\\/", "a"},
        {"/", "/"},           {"C:\\", "C:\\"},   {"C:\\\\", "C:\\"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModFolder::WithoutTrailingSeparator(c.input), c.expected) << c.input;
    }
}

// A trailing separator or a "." does not count as a level, and climbing past the top stays at "/".
TEST(ModFolderTest, GameRootOfIsTwoLevelsUpOrTheRoot) {
    const std::vector<PathCase> cases = {
        {"/games/g/Patch/Quillwork", "/games/g"},
        {"/games/g/Patch/Quillwork/", "/games/g"},
        {"/games/g/Patch/./Quillwork", "/games/g"},
        {"/games/Patch", "/"},
        {"/x", "/"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModFolder::GameRootOf(c.input), c.expected) << c.input;
    }
}

// A relative path goes under the root, while an absolute one ignores it. Surplus ".." steps end at
// "/".
TEST(ModFolderTest, GamePathOfJoinsAndNormalises) {
    struct Case {
        std::string path;
        std::string root;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Logs\\..\\Save", "/games/g", "/games/g/Save"},  // the scripts' Windows separators
        {"Logs/../Save", "/games/g/", "/games/g/Save"},
        {"Patch/Quillwork/Mods.ini", "/games/g", "/games/g/Patch/Quillwork/Mods.ini"},
        {"Save/", "/games/g", "/games/g/Save"},
        {"/abs/./x/../y", "/games/g", "/abs/y"},
        {"", "/games/g", "/games/g"},
        {"../../../..", "/games/g", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModFolder::GamePathOf(c.path, c.root), c.expected) << c.path << " under " << c.root;
    }
}

TEST(ModFolderTest, FoldersSetAtStartAreAbsoluteAndWithoutTrailingSeparator) {
    const std::string game_root = ModFolder::GameRoot();

    // Before the start-up sets it, the library's folder is the folder of its own file (here the program).
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    // Holds only while nothing in this process has called SetRoot, so it must come before the call
    // below.
    EXPECT_EQ(ModFolder::Root(), program.parent_path().string());

    ModFolder::SetRoot("/games/g/Patch/Quillwork//");
    EXPECT_EQ(ModFolder::Root(), "/games/g/Patch/Quillwork");

    // A relative root is resolved against the current folder, and "where/.." cancels out.
    ModFolder::SetGameRoot("some/where/../game/");
    EXPECT_EQ(ModFolder::GameRoot(), (std::filesystem::current_path() / "some/game").string());
    EXPECT_EQ(ModFolder::GamePathOf("Logs/x.log"),
              (std::filesystem::current_path() / "some/game/Logs/x.log").string());

    // Puts the game root back, since other tests in the same process may use it.
    ModFolder::SetGameRoot(game_root);
    EXPECT_EQ(ModFolder::GameRoot(), game_root);
}

}  // namespace
}  // namespace qw
