/*
 * Checks on the pthread level what a started thread gets: its stack size, its detached state and
 * the shortened name. The case where no thread can start needs a process short of address space,
 * so it runs as a child test with its own game folder, and the parent then reads the log the child
 * left there.
 */
#include <pthread.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "runtime/Log.h"
#include "runtime/Threads.h"
#include "support/ChildRun_posix.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

TEST(ThreadsPosixTest, ThreadsGetTheirStackAndTheKernelsCutName) {
    std::promise<std::pair<std::size_t, std::string>> seen;
    auto result = seen.get_future();
    ASSERT_TRUE(Threads::TryStart("mods description", [&seen] {
        pthread_attr_t attributes;
        std::size_t stack = 0;
        int detached = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_getdetachstate(&attributes, &detached);
            pthread_attr_destroy(&attributes);
        }
        char name[64] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // A thread that is not detached reports a stack of 0, so the lower bound below checks both
        // facts at once.
        seen.set_value({detached == PTHREAD_CREATE_DETACHED ? stack : 0, name});
    }));
    const auto [stack, name] = result.get();
    EXPECT_GE(stack, Threads::StackBytes);
    EXPECT_LT(stack, 2 * Threads::StackBytes);
    EXPECT_EQ(name, "mods descriptio");
}

// Reads the process's mapped size, in bytes.
std::size_t MappedBytes() {
    // The first number in statm is the total mapped size, counted in pages.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The prefix keeps GoogleTest from running this in an ordinary run, where the lowered limit would
// squeeze the whole test process. The test below starts it by name.
TEST(ThreadsChild, DISABLED_StartsAThreadWithoutRoomForItsStack) {
    ASSERT_TRUE(test::InChild());
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    // Leave less address space than one thread's stack.
    rlimit tight = before;
    // Only a quarter of a stack is left above what is already mapped, so mapping a whole one has
    // to fail.
    tight.rlim_cur = MappedBytes() + Threads::StackBytes / 4;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    std::atomic<bool> ran{false};
    const bool started = Threads::TryStart("big job", [&ran] { ran = true; });
    // The limit is lifted before the checks and the log flush, which may need memory themselves.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    EXPECT_FALSE(started);
    EXPECT_FALSE(ran);
    Log::Flush();
}

TEST(ThreadsPosixTest, AThreadThatCannotStartIsLoggedAndTheProcessGoesOn) {
    test::TempFolder root;
    ASSERT_EQ(test::RunChildTest("ThreadsChild.DISABLED_StartsAThreadWithoutRoomForItsStack",
                                 {{test::ChildGameRoot, root.Text()}}),
              0);
    std::string text;
    // Every file in the folder is read, so the parent need not know what the child's log is
    // called.
    for (const auto& entry : std::filesystem::directory_iterator(root.Path() / "Logs")) {
        text += test::ReadFile(entry.path());
    }
    EXPECT_NE(text.find("  could not start the thread big job, so its work does not run: system_error: "
                        "pthread_create: "),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace qw
