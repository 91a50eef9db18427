#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "runtime/MemoryReading.h"

namespace qw {

// Measures the game's address space (the game is a 32-bit program): from Windows' memory status on
// Windows, from a walk over the process's regions under Wine. The Android player has no reading.
// Script thread (the memory topics); its one flag is atomic.
class MemoryUsage {
public:
    static constexpr std::int64_t Megabyte = 1048576;
    static constexpr std::uintptr_t LowestAddress = 0x10000;  // 64 KiB

    // The reading, or none on the Android player or after a failure (which is logged).
    static std::optional<MemoryReading> Read();

private:
    struct Space {
        bool ok = false;
        std::uint64_t used = 0;
        std::uint64_t free = 0;
    };
    // GlobalMemoryStatusEx: used is the total less the available virtual space.
    static Space Status();
    // Every region from LowestAddress up: free regions count as free, all others as used.
    static Space Walk();
    // The process's private committed bytes in megabytes, 0 when they cannot be read.
    static std::int64_t PrivateMb();

    // Set by the first reading that succeeds in the process, which logs how long it took.
    static std::atomic<bool> walk_timed_;
};

}  // namespace qw
