#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/Log.h"
#include "runtime/ModFolder.h"
#include "runtime/TextHelpers.h"
#include "support/TempFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace qw::test {

// A fresh game folder in a temporary directory for each test, set as the
// game root so the day log lands inside it. Each test starts the log with a
// marker line of its own, so a line the test expects is never taken for a
// repeat of the previous test's last line.
class GameFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        root_ = std::filesystem::temp_directory_path() / ("qw-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        previous_root_ = ModFolder::GameRoot();
        ModFolder::SetGameRoot(root_.string());
        marker_ = "test: " + name;
        Log::Write(marker_);
    }

    void TearDown() override {
        // Ends a pending streak now, while the folder is still there.
        Log::FlushAtClose();
        ModFolder::SetGameRoot(previous_root_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The messages logged since this test's marker, without their time stamps.
    std::vector<std::string> Logged() const {
        Log::Flush();
        std::string text = ReadBytes(Log::FilePath());
        std::vector<std::string> lines;
        bool after_marker = false;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(start, end - start);
            std::string message = line.size() > 10 ? line.substr(10) : line;
            if (after_marker) {
                lines.push_back(message);
            } else if (message == marker_) {
                after_marker = true;
            }
            start = end + 2;
        }
        return lines;
    }

    std::filesystem::path root_;
    std::string previous_root_;
    std::string marker_;
};

// Makes a tree the game's folder while it lives, so the day log lands in it, and reads back what was
// logged after its own marker line (so a line is never taken for a repeat of an earlier test's line).
class GameLog {
public:
    explicit GameLog(const TempTree& tree) : previous_root_(ModFolder::GameRoot()) {
        ModFolder::SetGameRoot(tree.Path());
        marker_ = std::string("test: ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Log::Write(marker_);
    }
    ~GameLog() {
        Log::FlushAtClose();
        ModFolder::SetGameRoot(previous_root_);
    }
    GameLog(const GameLog&) = delete;
    GameLog& operator=(const GameLog&) = delete;

    // The messages logged since the marker, without their times.
    std::vector<std::string> Lines() const {
        Log::Flush();
        std::string text = ReadFile(Log::FilePath());
        std::vector<std::string> lines;
        bool after = false;
        for (size_t start = 0, end; start + 10 <= text.size(); start = end + 2) {
            end = text.find("\r\n", start);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string message = text.substr(start + 10, end - start - 10);
            if (after) {
                lines.push_back(message);
            }
            after = after || message == marker_;
        }
        return lines;
    }

private:
    std::string previous_root_;
    std::string marker_;
};

// A file that is there but cannot be read, in one of the ways the system
// offers: a link to itself, a file without read permission (which does not
// stop the super-user), or a file another handle holds without sharing.
enum class UnreadableWay { LinkLoop, NoPermission, Locked };

inline const char* NameOf(UnreadableWay way) {
    switch (way) {
        case UnreadableWay::LinkLoop:
            return "LinkLoop";
        case UnreadableWay::NoPermission:
            return "NoPermission";
        case UnreadableWay::Locked:
            return "Locked";
    }
    return "?";
}

class UnreadableFile {
public:
    // Why `way` cannot be made here, or empty when it can.
    static std::string Unavailable(UnreadableWay way) {
#ifdef _WIN32
        if (way != UnreadableWay::Locked) {
            return "links need a privilege and permissions do not take the owner's read right on Windows";
        }
#else
        if (way == UnreadableWay::Locked) {
            return "files are not locked against readers here";
        }
        if (way == UnreadableWay::NoPermission && ::geteuid() == 0) {
            return "file permissions do not stop the super-user";
        }
#endif
        return {};
    }

    // Makes `path` unreadable holding `bytes` (a link loop holds nothing).
    UnreadableFile(UnreadableWay way, const std::string& path, const std::string& bytes)
        : way_(way), path_(path) {
        namespace fs = std::filesystem;
        if (way == UnreadableWay::LinkLoop) {
            fs::create_symlink(fs::path(path).filename(), path);
            return;
        }
        std::ofstream(path, std::ios::binary) << bytes;
        if (way == UnreadableWay::NoPermission) {
            fs::permissions(path, fs::perms::none);
        }
#ifdef _WIN32
        if (way == UnreadableWay::Locked) {
            std::u16string wide = TextHelpers::Utf8ToUtf16(path);
            handle_ = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
#endif
    }

    ~UnreadableFile() {
        Release();
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // Makes the file readable again (a link loop stays a loop).
    void Release() {
        std::error_code ignored;
        if (way_ == UnreadableWay::NoPermission) {
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        }
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
#endif
    }

    // Whether the file is still what was made: the same link, or the same bytes.
    ::testing::AssertionResult Untouched(const std::string& bytes) {
        namespace fs = std::filesystem;
        if (way_ == UnreadableWay::LinkLoop) {
            if (!fs::is_symlink(path_) || fs::read_symlink(path_) != fs::path(path_).filename()) {
                return ::testing::AssertionFailure() << path_ << " is no longer the link it was";
            }
            return ::testing::AssertionSuccess();
        }
        Release();
        std::ifstream in(path_, std::ios::binary);
        std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (held != bytes) {
            return ::testing::AssertionFailure() << path_ << " holds " << held;
        }
        return ::testing::AssertionSuccess();
    }

private:
    UnreadableWay way_;
    std::string path_;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

}  // namespace qw::test
