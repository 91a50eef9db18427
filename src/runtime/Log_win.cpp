/*
 * Supplies the log's clock and the process's start time from the Windows time functions, both as
 * local time.
 */
#include <windows.h>

#include "runtime/Log.h"

namespace qw {

namespace {

Log::LocalTime Of(const SYSTEMTIME& time) {
    return Log::LocalTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

}  // namespace

Log::LocalTime Log::LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Of(now);
}

std::optional<Log::LocalTime> Log::ProcessStart() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return std::nullopt;
    }
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    // The creation time is in UTC. The null zone means the system's current one; without this step
    // the log could get the wrong day near midnight.
    if (!FileTimeToSystemTime(&created, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        return std::nullopt;
    }
    return Of(local);
}

}  // namespace qw
