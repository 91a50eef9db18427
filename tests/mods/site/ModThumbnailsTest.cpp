/*
 * Checks the thumbnail cache without any network: which bytes pass as a picture, which file name
 * an address gets, and how pictures are stored and pruned. Store and PathOf must agree on the
 * name, since Prune works out from the addresses of the list which files to keep. The store tests
 * run in a temporary folder tree and read back both the files and the log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/site/ModThumbnails.h"
#include "support/GameFolderFixture.h"
#include "support/TestWebsite.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// Bytes to check and the refusal they must give, where nullopt means that they pass.
struct RefusalCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> refusal;
};

// The first bytes of a JPEG file, past the 24 that the check reads.
constexpr char Jpeg[] = "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\0\0\0\0\0\0\0\0";

TEST(ModThumbnailsCheck, OnlyAPngHeaderWithinTheSidesPasses) {
    std::string no_ihdr = PngOf(10, 10);
    // A PNG begins with 8 signature bytes and the 4 byte length of its first chunk, so the chunk's
    // type is at 12 to 15. Signature and sides stay right, and the type alone is wrong.
    no_ihdr.replace(12, 4, "IDAT");
    // The check needs 24 bytes: signature, chunk length, type, and 4 bytes each for width and
    // height. So 24 bytes pass and 23 do not. A width of 0xFFFFFFFF must be shown as 4294967295,
    // which a signed reading would turn into -1. The JPEG's length is given because its bytes
    // contain zeros, where a plain C string would end.
    const std::vector<RefusalCase> cases = {
        {"1x1", PngOf(1, 1), std::nullopt},
        {"1024x1024", PngOf(1024, 1024), std::nullopt},
        {"header only", PngOf(16, 9, 24), std::nullopt},
        {"1025x1", PngOf(1025, 1), "is 1025x1 pixels, not between 1x1 and 1024x1024"},
        {"0x10", PngOf(0, 10), "is 0x10 pixels, not between 1x1 and 1024x1024"},
        {"1x1025", PngOf(1, 1025), "is 1x1025 pixels, not between 1x1 and 1024x1024"},
        {"unsigned sides", PngOf(0xFFFFFFFF, 1), "is 4294967295x1 pixels, not between 1x1 and 1024x1024"},
        {"23 bytes", PngOf(1, 1, 24).substr(0, 23), "is no PNG"},
        {"empty", "", "is no PNG"},
        {"jpeg", std::string(Jpeg, sizeof(Jpeg) - 1), "is no PNG"},
        {"no IHDR first", no_ihdr, "is no PNG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModThumbnails::RefusalOf(c.bytes), c.refusal) << c.name;
    }
}

// The two addresses differ in the case of one letter and get different files, so an address must
// not be normalised before it is hashed.
TEST(ModThumbnailsCache, TheFileIsNamedAfterTheAddressExactlyAsGiven) {
    // sha256sum of the two addresses' bytes.
    EXPECT_EQ(ModThumbnails::PathOf("https://mods.example/pictures/a.png"),
              "Patch/Quillwork/Cache/Thumbnails/6b254c43a4fd8d97.png");
    EXPECT_EQ(ModThumbnails::PathOf("https://mods.example/pictures/A.png"),
              "Patch/Quillwork/Cache/Thumbnails/3c7213bfab1bbe70.png");
}

// Gives each test an empty folder tree and its log. The tree comes first because the log is made
// from it.
class ModThumbnailsStore : public ::testing::Test {
protected:
    std::string Folder() const { return "Patch/Quillwork/Cache/Thumbnails"; }
    // The names directly in the cache folder, subfolders included but not what is in them. A
    // missing folder gives an empty list, as the iterator would throw on it. Sorted, because the
    // order of a directory listing is not fixed.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (tree_.Exists(Folder())) {
            for (const auto& entry : std::filesystem::directory_iterator(tree_.Fs(Folder()))) {
                names.push_back(test::TempTree::Text(entry.path().filename()));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempTree tree_;
    test::GameLog log_{tree_};
};

// The second Store for the same address replaces the file. The single name at the end shows that
// no temporary file stays behind.
TEST_F(ModThumbnailsStore, StoreWritesThePictureWholeAndReplacesAnOldOne) {
    const std::string url = "https://mods.example/pictures/a.png";
    EXPECT_EQ(ModThumbnails::Store(tree_.Path(), url, PngOf(4, 4)), ModThumbnails::PathOf(url));
    EXPECT_EQ(tree_.Read(ModThumbnails::PathOf(url)), PngOf(4, 4));
    EXPECT_EQ(ModThumbnails::Store(tree_.Path(), url, PngOf(8, 8, 100)), ModThumbnails::PathOf(url));
    EXPECT_EQ(tree_.Read(ModThumbnails::PathOf(url)), PngOf(8, 8, 100));
    EXPECT_EQ(Files(), Lines({"6b254c43a4fd8d97.png"}));
}

TEST_F(ModThumbnailsStore, PruneKeepsWhatTheListShowsAndDeletesEverythingElse) {
    const std::string shown = "https://mods.example/pictures/a.png";
    const std::string gone = "https://mods.example/pictures/A.png";
    // The picture of the shown address, under its name in other letters: still kept.
    tree_.File(Folder() + "/6B254C43A4FD8D97.PNG", PngOf(1, 1));
    // This address differs from the shown one by a capital letter, so its file has another name
    // and must go.
    ModThumbnails::Store(tree_.Path(), gone, PngOf(1, 1));
    // Besides pictures the folder holds a leftover temporary file, a file of another kind and a
    // subfolder. Prune deletes the first two and leaves the subfolder with its contents.
    tree_.File(Folder() + "/left.png.tmp");
    tree_.File(Folder() + "/notes.txt");
    tree_.File(Folder() + "/sub/inner.png");

    // The second address has no file in the cache, which must not trouble Prune.
    ModThumbnails::Prune(tree_.Path(), {shown, "https://mods.example/never-stored.png"});
    EXPECT_EQ(Files(), Lines({"6B254C43A4FD8D97.PNG", "sub"}));
    EXPECT_TRUE(tree_.Exists(Folder() + "/sub/inner.png"));
    Lines logged = log_.Lines();
    // Files are deleted in the order the folder lists them, so the lines are sorted before they
    // are compared.
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, Lines({"thumbnail cache: deleted 3c7213bfab1bbe70.png, which no mod of the list shows",
                             "thumbnail cache: deleted left.png.tmp, which no mod of the list shows",
                             "thumbnail cache: deleted notes.txt, which no mod of the list shows"}));

    // An empty list keeps no picture, not even the one that stayed before.
    ModThumbnails::Prune(tree_.Path(), {});
    EXPECT_EQ(Files(), Lines({"sub"}));
}

// Prune must not create the folder it looks for, nor log anything.
TEST_F(ModThumbnailsStore, PruneOfAMissingFolderDoesNothing) {
    EXPECT_NO_THROW(ModThumbnails::Prune(tree_.Path(), {"https://mods.example/a.png"}));
    EXPECT_FALSE(tree_.Exists("Patch"));
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(ModThumbnailsStore, AFileThatCannotBeDeletedIsLoggedAndThePruneGoesOn) {
    tree_.File(Folder() + "/held.png");
    tree_.File(Folder() + "/free.png");
#ifdef _WIN32
    // Held open without sharing, so it cannot be deleted.
    const std::wstring held = tree_.Fs(Folder() + "/held.png").wstring();
    HANDLE handle =
        CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without the open handle the file would be deleted and the test would show nothing.
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ModThumbnails::Prune(tree_.Path(), {});
    CloseHandle(handle);
    // The other file is gone, so the failure did not end the run.
    EXPECT_EQ(Files(), Lines({"held.png"}));
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "folder permissions do not stop the super-user";
    }
    // Neither file can leave a folder without write permission.
    std::filesystem::permissions(tree_.Fs(Folder()),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The folder can be listed but not changed, so Prune finds both files and fails on each.
    ModThumbnails::Prune(tree_.Path(), {});
    // Write permission comes back at once, so that the tree can be cleared away afterwards.
    std::filesystem::permissions(tree_.Fs(Folder()), std::filesystem::perms::owner_all);
    EXPECT_EQ(Files(), Lines({"free.png", "held.png"}));
#endif
    // The text after the colon is the system's and differs, so just the start of the line is
    // compared.
    bool logged = false;
    for (const auto& line : log_.Lines()) {
        logged = logged || line.starts_with("thumbnail cache: held.png could not be deleted: ");
    }
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace qw::test
