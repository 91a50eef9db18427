/*
 * Does whole-file work with plain POSIX calls and turns their errno values into std::system_error.
 * Descriptors are closed by hand, so each way out of a function after a successful open has to
 * close its own. Reading and writing loop until the end, because one call may move fewer bytes
 * than asked and a signal may interrupt it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "runtime/DiskFile.h"

namespace qw {

namespace {

// Takes the error as an argument because cleaning up before the throw may change errno.
[[noreturn]] void Fail(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path);
}

void CloseQuietly(int fd) noexcept {
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

bool DiskFile::IsMissing(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return false;
    }
    // ENOTDIR means that a part of the path before the last is no folder, so nothing can be below
    // it. As stat follows links, a link that leads nowhere counts as missing too.
    return errno == ENOENT || errno == ENOTDIR;
}

std::string DiskFile::ReadAll(const std::string& path) {
    // Opened without blocking, so a pipe without a writer cannot hold the
    // caller; only regular files are read, so a device that never ends
    // cannot fill the memory.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail(errno, "cannot open", path);
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        CloseQuietly(fd);
        Fail(error, "cannot look at", path);
    }
    if (!S_ISREG(info.st_mode)) {
        CloseQuietly(fd);
        Fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "cannot read what is no plain file:", path);
    }
    std::string bytes;
    int error = 0;
    try {
        // The size only saves reallocations; the loop reads until the end, so a file that grows or
        // reports size 0 is still read whole.
        if (info.st_size > 0) {
            bytes.reserve(static_cast<std::size_t>(info.st_size));
        }
        char chunk[16384];
        for (;;) {
            ssize_t got = ::read(fd, chunk, sizeof(chunk));
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Kept until the descriptor is closed; the bytes read so far are then dropped and
                // the failure thrown.
                error = errno;
                break;
            }
            if (got == 0) {
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    } catch (...) {
        // A file too big for the memory left: the descriptor still goes.
        CloseQuietly(fd);
        throw;
    }
    CloseQuietly(fd);
    if (error != 0) {
        Fail(error, "cannot read", path);
    }
    return bytes;
}

void DiskFile::WriteFlushed(const std::string& path, std::string_view bytes) {
    // The old content is gone from here on, and a later failure leaves the file empty or partly
    // written.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail(errno, "cannot create", path);
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t put = ::write(fd, data, left);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            CloseQuietly(fd);
            Fail(error, "cannot write", path);
        }
        // A write may take only a part: of 10 bytes with 4 taken, the next round offers the other
        // 6.
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    // Without fsync the bytes could still sit in the system's cache and be lost when the power
    // fails.
    if (::fsync(fd) != 0) {
        int error = errno;
        CloseQuietly(fd);
        Fail(error, "cannot flush", path);
    }
    if (::close(fd) != 0) {
        Fail(errno, "cannot close", path);
    }
}

void DiskFile::MoveOver(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Fail(errno, "cannot move " + from + " over", to);
    }
}

void DiskFile::TryDelete(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

void DiskFile::CreateFolders(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return;
        }
        Fail(ENOTDIR, "cannot create the folder", folder);
    }
    // The parent ends before the last run of slashes: "/a//b" finds 3 and steps back to 2, giving
    // "/a". For "/a" the cut is 0, which ends the recursion at the root.
    std::size_t cut = folder.find_last_of('/');
    while (cut != std::string::npos && cut > 0 && folder[cut - 1] == '/') {
        --cut;
    }
    if (cut != std::string::npos && cut > 0) {
        CreateFolders(folder.substr(0, cut));
    }
    // EEXIST is accepted because another process may have made the folder since the look above, or
    // because "a/b/" had "a/b" made as its parent.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        Fail(errno, "cannot create the folder", folder);
    }
}

}  // namespace qw
