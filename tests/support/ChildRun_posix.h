#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace qw::test {

// Runs the tests of this same program that `filter` picks (a --gtest_filter) in a child process, with
// this process's environment changed by `environment` (each name set to its value), and answers the
// child's exit status (-1 when it did not exit normally). Child tests are DISABLED_ so that they run
// only when asked for here.
inline int RunChildTest(const std::string& filter, const std::map<std::string, std::string>& environment) {
    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + filter,
                                          "--gtest_also_run_disabled_tests"};
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string variable(*e);
        if (!environment.contains(variable.substr(0, variable.find('=')))) {
            variables.push_back(variable);
        }
    }
    for (const auto& [name, value] : environment) {
        variables.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& v : variables) {
        envp.push_back(v.data());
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

// The variable that names a child run's game folder (see RuntimeTestEnvironment).
inline constexpr const char* ChildGameRoot = "QW_CHILD_GAME_ROOT";

inline bool InChild() {
    return std::getenv(ChildGameRoot) != nullptr;
}

}  // namespace qw::test
