#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include <vector>

#include <gtest/gtest.h>

#include "runtime/Log.h"
#include "runtime/ModFolder.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace qw::testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end of the
// test. Paths are UTF-8 texts with the platform's separators.
class TempTree {
public:
    TempTree() {
        static std::atomic<int> counter{0};
        auto base = std::filesystem::temp_directory_path() /
                    ("qw-mods-local-" + std::to_string(Pid()) + "-" + std::to_string(std::random_device{}()) +
                     "-" + std::to_string(counter++));
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        root_ = base;
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    std::filesystem::path Fs(std::string_view relative) const {
        return relative.empty()
                   ? root_
                   : root_ / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
    }
    // The full path of a relative path ('/' between parts) under the tree.
    std::string Path(std::string_view relative = "") const { return Text(Fs(relative).make_preferred()); }

    void Folder(std::string_view relative) const { std::filesystem::create_directories(Fs(relative)); }
    void File(std::string_view relative, std::string_view bytes = "x") const {
        auto path = Fs(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Read(std::string_view relative) const {
        std::ifstream in(Fs(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(std::string_view relative) const { return std::filesystem::exists(Fs(relative)); }

    static std::string Text(const std::filesystem::path& path) {
        std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

private:
    static long Pid() {
#ifdef _WIN32
        return static_cast<long>(_getpid());
#else
        return static_cast<long>(getpid());
#endif
    }
    std::filesystem::path root_;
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
        std::string path = Log::FilePath();
        std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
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

}  // namespace qw::testing_support
