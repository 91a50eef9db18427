#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qw::test {

// Runs one test of this same program in a child process with the game folder `game_root`, and answers
// its exit status (-1 when it did not exit normally). Child tests are DISABLED_ so that they run only
// when asked for here.
inline int RunChildTest(const std::string& test, const std::string& game_root) {
    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + test,
                                          "--gtest_also_run_disabled_tests"};
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("QW_CHILD_GAME_ROOT=", 0) != 0) {
            environment.emplace_back(*e);
        }
    }
    environment.push_back("QW_CHILD_GAME_ROOT=" + game_root);
    std::vector<char*> argv;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

inline bool InChild() {
    return std::getenv("QW_CHILD_GAME_ROOT") != nullptr;
}

}  // namespace qw::test
