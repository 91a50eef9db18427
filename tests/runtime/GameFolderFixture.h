#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/Log.h"
#include "runtime/ModFolder.h"

namespace qw::testing {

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

}  // namespace qw::testing
