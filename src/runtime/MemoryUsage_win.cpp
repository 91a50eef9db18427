/*
 * Takes one reading of the process's address space and converts it from bytes to whole megabytes.
 * Read picks Walk or Status by platform, and both fill the same Space, whose `ok` decides whether
 * there is a reading at all. The private figure is fetched separately, and its failure shows as 0
 * without spoiling the rest.
 */
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <chrono>
#include <cstdio>

#include "runtime/FailureText.h"
#include "runtime/Log.h"
#include "runtime/MemoryUsage.h"
#include "runtime/Platforms.h"

namespace qw {

std::atomic<bool> MemoryUsage::walk_timed_{false};

std::optional<MemoryReading> MemoryUsage::Read() {
    try {
        const auto started = std::chrono::steady_clock::now();
        const Space space = Platforms::Current() == GamePlatform::Wine ? Walk() : Status();
        if (!space.ok) {
            return std::nullopt;
        }
        // The exchange lets one caller see false, so the time is logged once even if two threads
        // read together.
        if (!walk_timed_.exchange(true)) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", ms);
            Log::Write("reading the game's memory took " + std::string(text) + " ms");
        }
        return MemoryReading{static_cast<std::int64_t>(space.used / Megabyte),
                             static_cast<std::int64_t>(space.free / Megabyte), PrivateMb()};
    } catch (...) {
        Log::Write("could not read the game's memory: " + FailureText::OfCurrent());
        return std::nullopt;
    }
}

MemoryUsage::Space MemoryUsage::Status() {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is set first.
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) {
        return {};
    }
    return {true, status.ullTotalVirtual - status.ullAvailVirtual, status.ullAvailVirtual};
}

MemoryUsage::Space MemoryUsage::Walk() {
    Space space;
    std::uintptr_t address = LowestAddress;
    for (;;) {
        MEMORY_BASIC_INFORMATION region{};
        // A result of 0 is also how the walk normally ends, above the last address that can be
        // queried. If the first query fails, `ok` stays false and Read returns none.
        if (::VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0) {
            break;
        }
        space.ok = true;
        if (region.State == MEM_FREE) {
            space.free += region.RegionSize;
        } else {
            space.used += region.RegionSize;
        }
        const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
        // In 32 bits a region at 0xFFFF0000 of 0x10000 bytes ends at 0; without this check the
        // walk would begin again from the bottom and not end.
        if (next <= address) {
            break;
        }
        address = next;
    }
    return space;
}

std::int64_t MemoryUsage::PrivateMb() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(),
                                   reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
        return 0;
    }
    // Wine fills the shorter record only, without PrivateUsage; its page file usage is the same
    // count of private committed bytes.
    if (counters.cb < sizeof counters) {
        return static_cast<std::int64_t>(counters.PagefileUsage / Megabyte);
    }
    return static_cast<std::int64_t>(counters.PrivateUsage / Megabyte);
}

}  // namespace qw
