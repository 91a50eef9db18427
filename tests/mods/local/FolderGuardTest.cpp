#include "mods/local/FolderGuard.h"

#include <gtest/gtest.h>

#include "mods/local/PatchFolder.h"
#include "mods/local/TempTree.h"

namespace qw {
namespace {

using testing_support::TempTree;

#ifdef _WIN32
#define ROOT "C:\\"
#define SEP "\\"
#else
#define ROOT "/"
#define SEP "/"
#endif

struct InsideCase {
    const char* folder;
    const char* path;
    std::optional<std::string> inside;
};

class FolderGuardText : public testing::TestWithParam<InsideCase> {};

// Folders that do not exist: only the text decides.
TEST_P(FolderGuardText, KeepsOnlyPathsBelowTheFolder) {
    EXPECT_EQ(FolderGuard::Inside(GetParam().folder, GetParam().path), GetParam().inside) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderGuardText,
    testing::Values(
        InsideCase{ROOT "g" SEP "Patch", ROOT "g" SEP "Patch" SEP "x", ROOT "g" SEP "Patch" SEP "x"},
        InsideCase{ROOT "g" SEP "Patch" SEP, ROOT "G" SEP "PATCH" SEP "x", ROOT "G" SEP "PATCH" SEP "x"},
        InsideCase{ROOT "g" SEP "Patch", ROOT "g" SEP "Patch" SEP ".." SEP "Patch2" SEP "x", std::nullopt},
        InsideCase{ROOT "g" SEP "Patch", ROOT "g" SEP "Patch2" SEP "x", std::nullopt},
        InsideCase{ROOT "g" SEP "Patch", ROOT "g" SEP "Patch", std::nullopt},
        InsideCase{ROOT "g" SEP "Patch", ROOT "g" SEP "Patch" SEP, std::nullopt},
        InsideCase{ROOT "g" SEP "Patch", ROOT "g" SEP "Patch" SEP "." SEP "a" SEP ".." SEP "b",
                   ROOT "g" SEP "Patch" SEP "b"},
        InsideCase{ROOT "g" SEP "Patch", ROOT "g" SEP "Patch" SEP "a" SEP ".." SEP "..", std::nullopt}));

TEST(FolderGuard, ARelativePathIsTakenFromTheCurrentFolder) {
    TempTree tree;
    tree.Folder("Patch");
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(tree.Fs(""));
    auto inside = FolderGuard::Inside(tree.Path("Patch"), "Patch/Mod/x.rb");
    auto outside = FolderGuard::Inside(tree.Path("Patch"), "Other/x.rb");
    std::filesystem::current_path(before);
    EXPECT_EQ(inside, tree.Path("Patch/Mod/x.rb"));
    EXPECT_EQ(outside, std::nullopt);
}

// Links in a real Patch folder. Where the system lets no link be made here, the test is skipped.
class FolderGuardLinks : public testing::Test {
protected:
    void SetUp() override {
        tree_.Folder("Patch/Real");
        tree_.File("Outside/secret.txt");
        tree_.File("Patch/Real/own.rb");
        patch_ = tree_.Path("Patch");
    }

    bool Link(const char* target, const char* link, bool folder) {
        std::error_code error;
        if (folder) {
            std::filesystem::create_directory_symlink(tree_.Fs(target), tree_.Fs(link), error);
        } else {
            std::filesystem::create_symlink(tree_.Fs(target), tree_.Fs(link), error);
        }
        return !error;
    }

    std::optional<std::string> Guard(std::string_view relative) {
        return FolderGuard::Inside(patch_, PatchFolder::Resolve(patch_, relative));
    }

    TempTree tree_;
    std::string patch_;
};

TEST_F(FolderGuardLinks, AFolderLinkOutOfPatchIsRefused) {
    if (!Link("Outside", "Patch/Out", true)) {
        GTEST_SKIP() << "no links here";
    }
    EXPECT_EQ(Guard("Out/secret.txt"), std::nullopt);
    EXPECT_EQ(Guard("out/New/x.rb"), std::nullopt);  // found ignoring case, and not yet there
    EXPECT_EQ(Guard("Out"), std::nullopt);
}

TEST_F(FolderGuardLinks, AFileLinkOutOfPatchIsRefused) {
    if (!Link("Outside/secret.txt", "Patch/Real/secret.txt", false)) {
        GTEST_SKIP() << "no links here";
    }
    EXPECT_EQ(Guard("Real/secret.txt"), std::nullopt);
    EXPECT_EQ(Guard("Real/own.rb"), tree_.Path("Patch/Real/own.rb"));
}

TEST_F(FolderGuardLinks, ALinkThatLeadsNowhereIsRefused) {
    if (!Link("Outside/not-yet.txt", "Patch/Real/dangling.txt", false)) {
        GTEST_SKIP() << "no links here";
    }
    // Writing through it would create the file outside.
    EXPECT_EQ(Guard("Real/dangling.txt"), std::nullopt);
}

TEST_F(FolderGuardLinks, ALinkThatStaysInsidePatchIsFollowed) {
    if (!Link("Patch/Real", "Patch/Alias", true)) {
        GTEST_SKIP() << "no links here";
    }
    EXPECT_EQ(Guard("Alias/own.rb"), tree_.Path("Patch/Alias/own.rb"));
    // A link back to the Patch folder itself leads to the folder, which is not inside itself.
    ASSERT_TRUE(Link("Patch", "Patch/Real/Up", true));
    EXPECT_EQ(Guard("Real/Up/Real/own.rb"), tree_.Path("Patch/Real/Up/Real/own.rb"));
    EXPECT_EQ(Guard("Real/Up"), std::nullopt);
}

TEST_F(FolderGuardLinks, APatchFolderThatIsALinkStillHoldsItsFiles) {
    if (!Link("Patch", "Linked", true)) {
        GTEST_SKIP() << "no links here";
    }
    std::string linked = tree_.Path("Linked");
    EXPECT_EQ(FolderGuard::Inside(linked, PatchFolder::Resolve(linked, "Real/own.rb")),
              tree_.Path("Linked/Real/own.rb"));
    EXPECT_EQ(FolderGuard::Inside(linked, tree_.Path("Outside/secret.txt")), std::nullopt);
}

}  // namespace
}  // namespace qw
