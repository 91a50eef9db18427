/*
 * Checks which paths FolderGuard::Inside accepts as lying below a folder: it gives back the tidied
 * path for those, and nothing for the folder itself or a path that ends up outside. The text cases
 * use made-up folders, while the link tests build a temporary tree, turn a relative path into a
 * full one with PatchFolder::Resolve and hand that to Inside. Making and removing links differs by
 * platform, and under Wine programs of the host do it. When the system refuses a test's first
 * link, the test is skipped.
 */
#include "mods/local/FolderGuard.h"

#include <gtest/gtest.h>

#include <functional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "mods/local/PatchFolder.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::TempTree;

#ifdef _WIN32
// These are string literals, so the compiler joins them with their neighbours: ROOT "g" SEP
// "Patch" is C:\g\Patch on Windows and /g/Patch elsewhere.
#define ROOT "C:\\"
#define SEP "\\"
#else
#define ROOT "/"
#define SEP "/"
#endif

// The expected result is compared as exact text, so a case also fixes the spelling that comes
// back; std::nullopt means the path is refused.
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

// Letter case and a separator at the folder's end do not matter, and the path's own spelling is
// returned. Dots are worked out before comparing: Patch/../Patch2/x becomes g/Patch2/x and is
// refused, while Patch/./a/../b becomes Patch/b and is kept. Patch2 shows that sharing the first
// letters is not enough; the match must end at a separator.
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
    // The current folder belongs to the whole process, so both answers are taken first and the old
    // folder is put back before anything is checked. Windows also refuses to delete a folder that
    // is still some process's current one.
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(tree.Fs(""));
    auto inside = FolderGuard::Inside(tree.Path("Patch"), "Patch/Mod/x.rb");
    auto outside = FolderGuard::Inside(tree.Path("Patch"), "Other/x.rb");
    std::filesystem::current_path(before);
    EXPECT_EQ(inside, tree.Path("Patch/Mod/x.rb"));
    EXPECT_EQ(outside, std::nullopt);
}

#ifdef _WIN32
// The Unix path of a Windows path when running under Wine, else none.
std::optional<std::string> UnixPathOf(const std::filesystem::path& path) {
    using Get = char*(__cdecl*)(const wchar_t*);
    auto get = reinterpret_cast<Get>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function, so a null pointer here means real Windows;
    // OnWine relies on that.
    if (get == nullptr) {
        return std::nullopt;
    }
    char* unix_path = get(path.c_str());
    if (unix_path == nullptr) {
        return std::nullopt;
    }
    std::string text(unix_path);
    // Wine allocates the returned name on the process heap and leaves freeing it to the caller,
    // hence the copy into a std::string first.
    HeapFree(GetProcessHeap(), 0, unix_path);
    return text;
}

bool OnWine() {
    return UnixPathOf(std::filesystem::temp_directory_path()).has_value();
}

// Starts a program of the host under Wine, which neither waits for it nor gives its exit code; then waits
// for what it should have done.
bool RunOnHost(const wchar_t* program, std::wstring command, const std::function<bool()>& done) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, which is why the command is
    // taken by value and passed as a mutable buffer.
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Up to 500 tries with 10 ms between them, so about five seconds before giving up.
    for (int tries = 0; tries < 500; ++tries) {
        if (done()) {
            return true;
        }
        Sleep(10);
    }
    return false;
}

std::wstring Quoted(const std::string& unix_path) {
    return L"\"" + std::filesystem::path(unix_path).wstring() + L"\"";
}

bool Exists(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Wine answers CreateSymbolicLinkW without making a link, so there the host's own ln makes a Unix link,
// the kind a player's Patch folder holds under Wine.
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
    auto unix_target = UnixPathOf(target);
    auto unix_link = UnixPathOf(link);
    if (unix_target && unix_link) {
        // Success is judged by the link becoming visible. A link that leads nowhere never does
        // under Wine, so this would wait out all its tries and report failure.
        return RunOnHost(L"Z:\\bin\\ln", L"ln -s " + Quoted(*unix_target) + L" " + Quoted(*unix_link),
                         [&] { return Exists(link); });
    }
    // Windows keeps folder links and file links apart, so the kind must fit the target. The second
    // flag allows creation without administrator rights where developer mode is on.
    DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0 && Exists(link);
}

// Removes a link itself, so that removing the tree never walks through it.
void RemoveLink(const std::filesystem::path& link) {
    if (auto unix_link = UnixPathOf(link)) {
        RunOnHost(L"Z:\\bin\\rm", L"rm -f " + Quoted(*unix_link), [&] { return !Exists(link); });
    } else if (!RemoveDirectoryW(link.c_str())) {
        DeleteFileW(link.c_str());
    }
}
#else
bool OnWine() {
    return false;
}

void RemoveLink(const std::filesystem::path&) {}

bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
    std::error_code error;
    if (folder) {
        std::filesystem::create_directory_symlink(target, link, error);
    } else {
        std::filesystem::create_symlink(target, link, error);
    }
    return !error;
}
#endif

// Links in a real Patch folder. Where the system lets no link be made here, the test is skipped.
class FolderGuardLinks : public testing::Test {
protected:
    void SetUp() override {
        tree_.Folder("Patch/Real");
        tree_.File("Outside/secret.txt");
        tree_.File("Patch/Real/own.rb");
        patch_ = tree_.Path("Patch");
    }

    void TearDown() override {
        for (const auto& link : links_) {
            RemoveLink(link);
        }
    }

    bool Link(const char* target, const char* link, bool folder) {
        // Noted before the link is made, so TearDown also tries those whose creation was reported
        // as failed.
        links_.push_back(tree_.Fs(link));
        return MakeLink(tree_.Fs(target), links_.back(), folder);
    }

    std::optional<std::string> Guard(std::string_view relative) {
        return FolderGuard::Inside(patch_, PatchFolder::Resolve(patch_, relative));
    }

    TempTree tree_;
    std::string patch_;
    std::vector<std::filesystem::path> links_;
};

TEST_F(FolderGuardLinks, AFolderLinkOutOfPatchIsRefused) {
    if (!Link("Outside", "Patch/Out", true)) {
        GTEST_SKIP() << "no links here";
    }
    EXPECT_EQ(Guard("Out/secret.txt"), std::nullopt);
    // Nothing exists at Out/New/x.rb, so the refusal has to come from the part of the path that
    // does exist, the link Out.
    EXPECT_EQ(Guard("out/New/x.rb"), std::nullopt);  // found ignoring case, and not yet there
    EXPECT_EQ(Guard("Out"), std::nullopt);
}

TEST_F(FolderGuardLinks, AFileLinkOutOfPatchIsRefused) {
    if (!Link("Outside/secret.txt", "Patch/Real/secret.txt", false)) {
        GTEST_SKIP() << "no links here";
    }
    EXPECT_EQ(Guard("Real/secret.txt"), std::nullopt);
    // The refusal concerns the link alone; an ordinary file beside it is still accepted.
    EXPECT_EQ(Guard("Real/own.rb"), tree_.Path("Patch/Real/own.rb"));
}

TEST_F(FolderGuardLinks, ALinkThatLeadsNowhereIsRefused) {
    if (OnWine()) {
        GTEST_SKIP() << "Wine shows a Windows program no trace of a link that leads nowhere";
    }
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
    // The answer keeps the path as it was asked for, through Alias, and does not replace it with
    // the link's target.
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
    // With the guarded folder itself a link, its target is what counts: files reached through
    // Linked are inside, and a neighbour of Patch is still outside.
    EXPECT_EQ(FolderGuard::Inside(linked, tree_.Path("Outside/secret.txt")), std::nullopt);
}

}  // namespace
}  // namespace qw
