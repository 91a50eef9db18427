#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/GameExe.h"

// The POSIX build is the Android player's, which has no Windows program to change: the job stops before
// it looks for one. The file operations still work here, so the checks and the swap run in the tests.

namespace qw {

namespace {

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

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

void GameExe::Rename(const std::string& from, const std::string& to) {
    // rename() replaces what is at `to`; this one must refuse. (A link of its own at `to` counts too.)
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        Fail(EEXIST, "cannot rename " + from + " to " + to);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Fail(errno, "cannot rename " + from + " to " + to);
    }
}

void GameExe::WriteNew(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail(errno, "cannot create " + path);
    }
    int error = 0;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && error == 0) {
        const ssize_t put = ::write(fd, data, left);
        if (put < 0) {
            if (errno != EINTR) {
                error = errno;
            }
            continue;
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(path.c_str());
        Fail(error, "cannot write " + path);
    }
}

}  // namespace qw
