#include "runtime/MemoryUsage.h"

// The Android player gives no figures of the game's address space.

namespace qw {

std::atomic<bool> MemoryUsage::walk_timed_{false};

std::optional<MemoryReading> MemoryUsage::Read() {
    return std::nullopt;
}

}  // namespace qw
