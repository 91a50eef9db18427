/*
 * Decides from successive memory readings when a trim is due, and judges each trim by the first
 * reading passed in after it.
 */
#include "runtime/MemoryGuard.h"

#include <algorithm>

#include "runtime/Log.h"

namespace qw {

MemoryGuard::MemoryGuard(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

MemoryGuard& MemoryGuard::Live() {
    static MemoryGuard& guard = *new MemoryGuard;
    return guard;
}

bool MemoryGuard::Low(const MemoryReading& reading, std::int64_t now) {
    // From 250 MB to 270 MB a trim freed 20, under 50, so a gap of 20 s becomes 40 s; further poor
    // trims give 80, 160 and then 300, not 320.
    if (free_before_trim_) {
        const std::int64_t freed = reading.FreeMb - *free_before_trim_;
        free_before_trim_.reset();
        const std::int64_t gap = freed < LittleFreedMb ? std::min(2 * gap_ms_, LongestGapMs) : ActGapMs;
        SetGap(gap, "the last trim freed " + std::to_string(freed) + " MB of address space");
    }
    if (reading.FreeMb >= FloorMb) {
        SetGap(ActGapMs, std::to_string(reading.FreeMb) + " MB of address space are free again");
        return false;
    }
    // acted_at_ outlasts a recovery, so a new shortage soon after a trim still waits out the gap.
    if (acted_at_ && now - *acted_at_ < gap_ms_) {
        return false;
    }
    acted_at_ = now;
    free_before_trim_ = reading.FreeMb;
    return true;
}

void MemoryGuard::SetGap(std::int64_t gapMs, std::string_view why) {
    if (gapMs == gap_ms_) {
        return;
    }
    gap_ms_ = gapMs;
    std::string line(why);
    line += ", so the next trim waits at least " + std::to_string(gapMs / 1000) + " s";
    if (log_) {
        log_(line);
    } else {
        Log::Write(line);
    }
}

}  // namespace qw
