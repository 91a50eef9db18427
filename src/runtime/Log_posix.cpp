#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "runtime/Log.h"

namespace qw {

namespace {

// Closes the descriptor on every way out.
struct File {
    int fd;
    File(const std::string& path, int flags) : fd(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), "open " + path);
        }
    }
    ~File() { ::close(fd); }

    void WriteAll(std::string_view text) const {
        while (!text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::system_error(errno, std::generic_category(), "write");
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::uint64_t Size() const {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            throw std::system_error(errno, std::generic_category(), "fstat");
        }
        return static_cast<std::uint64_t>(info.st_size);
    }
};

Log::LocalTime LocalOf(std::time_t seconds) {
    std::tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "localtime_r");
    }
    return Log::LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace

std::uint64_t Log::AppendToFile(const std::string& path, std::string_view text) {
    File file(path, O_WRONLY | O_APPEND | O_CREAT);
    file.WriteAll(text);
    return file.Size();
}

std::string Log::ReadTail(const std::string& path, std::size_t kept) {
    File file(path, O_RDONLY);
    const std::uint64_t size = file.Size();
    const std::size_t length = size < kept ? static_cast<std::size_t>(size) : kept;
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(file.fd, bytes.data() + done, length - done, static_cast<off_t>(size - length + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

void Log::Recreate(const std::string& path, std::string_view text) {
    File file(path, O_WRONLY | O_CREAT | O_TRUNC);
    file.WriteAll(text);
}

Log::LocalTime Log::LocalNow() {
    return LocalOf(std::time(nullptr));
}

std::optional<Log::LocalTime> Log::ProcessStart() {
    try {
        // Field 22 of /proc/self/stat: the start in clock ticks after boot; /proc/stat's btime: the boot.
        std::ifstream stat("/proc/self/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            return std::nullopt;
        }
        const std::size_t name_end = line.rfind(')');
        if (name_end == std::string::npos) {
            return std::nullopt;
        }
        std::istringstream fields(line.substr(name_end + 1));
        std::string field;
        unsigned long long start_ticks = 0;
        for (int index = 3; index <= 22 && fields >> field; ++index) {
            if (index == 22) {
                start_ticks = std::stoull(field);
            }
        }
        std::ifstream system_stat("/proc/stat");
        unsigned long long boot = 0;
        while (std::getline(system_stat, line)) {
            if (line.rfind("btime ", 0) == 0) {
                boot = std::stoull(line.substr(6));
                break;
            }
        }
        const long ticks = ::sysconf(_SC_CLK_TCK);
        if (boot == 0 || start_ticks == 0 || ticks <= 0) {
            return std::nullopt;
        }
        return LocalOf(static_cast<std::time_t>(boot + start_ticks / static_cast<unsigned long long>(ticks)));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace qw
