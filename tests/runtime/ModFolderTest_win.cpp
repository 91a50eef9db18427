/*
 * Checks the same kind of path rules on Windows, where a root is a drive with its separator. The
 * tests only compare text, so the folders named need not exist.
 */
#include "runtime/ModFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

struct PathCase {
    std::string input;
    std::string expected;
};

// One level below the drive, the climb stops at the drive root. That keeps its separator, because
// "C:" alone means the current folder of that drive.
TEST(ModFolderWinTest, GameRootOfIsTwoLevelsUpOrTheDriveRoot) {
    const std::vector<PathCase> cases = {
        {"C:\\Games\\G\\Patch\\Quillwork", "C:\\Games\\G"},
        {"C:\\Games\\G\\Patch\\Quillwork\\", "C:\\Games\\G"},
        {"C:\\X", "C:\\"},
        {"C:\\", "C:\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModFolder::GameRootOf(c.input), c.expected) << c.input;
    }
}

TEST(ModFolderWinTest, GamePathOfJoinsAndNormalises) {
    struct Case {
        std::string path;
        std::string root;
        std::string expected;
    };
    // Either separator works in the input, and the result uses backslashes. A path with its own
    // drive ignores the game root.
    const std::vector<Case> cases = {
        {"Logs\\..\\Save", "C:\\Games\\G", "C:\\Games\\G\\Save"},
        {"Logs/../Save", "C:\\Games\\G\\", "C:\\Games\\G\\Save"},
        {"Patch\\Quillwork\\Mods.ini", "C:\\Games\\G", "C:\\Games\\G\\Patch\\Quillwork\\Mods.ini"},
        {"D:\\Other\\.\\x", "C:\\Games\\G", "D:\\Other\\x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModFolder::GamePathOf(c.path, c.root), c.expected) << c.path << " under " << c.root;
    }
}

TEST(ModFolderWinTest, WithoutTrailingSeparator) {
    const std::vector<PathCase> cases = {{"C:\\G\\", "C:\\G"}, {"C:\\G/\\", "C:\\G"}, {"C:\\", "C:\\"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ModFolder::WithoutTrailingSeparator(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace qw
