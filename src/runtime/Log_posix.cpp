/*
 * Supplies the log's clock and the process's start time from the C library and the /proc files.
 * LocalNow throws when the conversion to local time fails, while ProcessStart turns each failure
 * into none.
 */
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "runtime/Log.h"

namespace qw {

namespace {

Log::LocalTime LocalOf(std::time_t seconds) {
    std::tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "localtime_r");
    }
    // tm counts years from 1900 and months from 0, so tm_year 100 and tm_mon 0 become year 2000,
    // month 1.
    return Log::LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace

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
        // The second field is the program's name in parentheses and may itself hold blanks or ")",
        // so the split starts after the last ")", at field 3. If the fields run out early,
        // start_ticks stays 0 and the result is none.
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
        // Whole seconds are enough: 12345 ticks at 100 a second add 123 to the boot time.
        return LocalOf(static_cast<std::time_t>(boot + start_ticks / static_cast<unsigned long long>(ticks)));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace qw
