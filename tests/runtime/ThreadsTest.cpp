/*
 * Starts named threads and checks that their work runs, that a failure inside one ends up in the
 * day log, and that long names are shortened for the kernel. Promises tell the test when work is
 * done, but a log line has no such signal, so the failure tests poll the log file until the line
 * shows or the time is up.
 */
#include "runtime/Threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Log.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

// The day log once it holds `line`, or as it is after 10 s.
std::string LoggedWithin(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    // The file is read at least once, and the last text read is returned even without the line, so
    // a failing test can print what was logged.
    do {
        // Flushed on every round, since the line may be logged only after an earlier flush.
        Log::Flush();
        text = test::ReadFile(Log::FilePath());
        std::this_thread::yield();
    } while (text.find(line) == std::string::npos && std::chrono::steady_clock::now() < deadline);
    return text;
}

TEST(ThreadsTest, KernelNamesAreCutTo15BytesOnACharacterBoundary) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // Fifteen bytes is the limit. Eight two-byte letters make 16 bytes, and a cut at 15 would
    // split the last one, so seven letters remain, 14 bytes.
    const std::vector<Case> cases = {
        {"Quillwork log", "Quillwork log"},
        {"mods descriptio", "mods descriptio"},  // exactly 15 bytes
        {"mods description", "mods descriptio"},
        {"mods install and more", "mods install an"},
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Threads::KernelName(c.name), c.expected) << c.name;
    }
}

TEST(ThreadsTest, AStartedThreadRunsItsWork) {
    std::promise<std::string> done;
    auto result = done.get_future();
    ASSERT_TRUE(Threads::TryStart("worker", [&done] { done.set_value("ran"); }));
    EXPECT_EQ(result.get(), "ran");
}

TEST(ThreadsTest, AFailingWorkIsLoggedWithItsFullNameAndTheGameRunsOn) {
    std::promise<void> after;
    auto finished = after.get_future();
    const std::string name = "mods description worker";  // longer than the kernel keeps
    // TryStart reports only whether the thread started, so it returns true even though the work
    // then throws.
    ASSERT_TRUE(Threads::TryStart(name, [] { throw std::runtime_error("the disk is full"); }));
    // A second thread that starts and finishes shows that the failure did not take the process
    // down.
    ASSERT_TRUE(Threads::TryStart("next", [&after] { after.set_value(); }));
    finished.wait();
    // The failing thread logs before it ends; wait for its line, but not for ever.
    const std::string line =
        "  the thread mods description worker ended on an error, and the game runs on: runtime_error: "
        "the disk is full\r\n";
    const std::string text = LoggedWithin(line);
    EXPECT_NE(text.find(line), std::string::npos) << "no such line within 10 s:\n" << line << text;
}

TEST(ThreadsTest, AFailureOfAnUnknownKindIsLoggedToo) {
    std::promise<void> after;
    auto finished = after.get_future();
    // An int is no std::exception and has no message, so the log line has to use fixed words
    // instead.
    ASSERT_TRUE(Threads::TryStart("odd", [] { throw 42; }));
    const std::string line =
        "  the thread odd ended on an error, and the game runs on: unknown: a failure of an unknown kind\r\n";
    const std::string text = LoggedWithin(line);
    EXPECT_NE(text.find(line), std::string::npos) << "no such line within 10 s:\n" << line << text;
}

}  // namespace
}  // namespace qw
