/*
 * Checks what the log does when a process ends, which takes a process that really ends. The tests
 * at the bottom start a disabled child test in a process of its own, give it a temporary game
 * root, expect a result of 0 and then look at what the child left in that folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "runtime/Log.h"
#include "support/ChildRun_posix.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::ReadFile;
using test::TempFolder;

// The text of the one day log a child wrote under `root`.
std::string DayLogOf(const TempFolder& root) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(root.Path() / "Logs")) {
        text += ReadFile(entry.path());
    }
    return text;
}

TEST(LogExitChild, DISABLED_WritesAStreakAndExits) {
    ASSERT_TRUE(test::InChild());
    Log::Write("exit line");
    Log::Write("exit line");
    Log::Write("exit line");
}

TEST(LogExitChild, DISABLED_ExitsWhileTheFileLockIsHeldForever) {
    ASSERT_TRUE(test::InChild());
    std::promise<void> held;
    std::thread([&held] {
        Log::Process().FileGate().lock();
        held.set_value();
        std::promise<void>().get_future().wait();
    }).detach();
    // The write below must find the lock already taken. The detached thread then waits on a
    // promise that nothing sets, so it still holds the lock when the process exits.
    held.get_future().wait();
    Log::Write("never written");
}

TEST(LogExitTest, TheExitFlushWritesThePendingStreak) {
    TempFolder root;
    ASSERT_EQ(test::RunChildTest("LogExitChild.DISABLED_WritesAStreakAndExits",
                                 {{test::ChildGameRoot, root.Text()}}),
              0);
    const std::string text = DayLogOf(root);
    const auto first = text.find("  exit line\r\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("  (the line above repeated 2 times in all)\r\n", first), std::string::npos) << text;
    // The match at first begins with two blanks, so its "exit line" starts at first + 2. Searching
    // from first + 3 skips that copy and finds only a second one.
    EXPECT_EQ(text.find("exit line", first + 3), std::string::npos) << text;
}

TEST(LogExitTest, TheExitFlushDoesNotHangOnALockThatIsNeverFreed) {
    TempFolder root;
    // The child ends after the flush's time-out instead of waiting for ever.
    ASSERT_EQ(test::RunChildTest("LogExitChild.DISABLED_ExitsWhileTheFileLockIsHeldForever",
                                 {{test::ChildGameRoot, root.Text()}}),
              0);
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "Logs"));
}

}  // namespace
}  // namespace qw
