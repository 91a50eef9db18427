#include <filesystem>
#include <system_error>

#include "host/GameExe.h"

// The POSIX build is the Android player's, which has no Windows program to change: the job stops before
// it looks for one. The file operations still work here, so the checks and the swap run in the tests.

namespace qw {

bool GameExe::SmartAppControlOn() {
    return false;
}

std::optional<std::string> GameExe::ProgramPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        return std::nullopt;
    }
    return program.string();
}

}  // namespace qw
