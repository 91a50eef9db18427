#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/MemoryReading.h"

namespace qw {

// Paces the advice to the scripts to free memory ("trim") when the game's address space runs low:
// at most one trim per gap, a gap that doubles (up to five minutes) while trims free little, and back
// to 20 seconds once a trim helps or the space is free again. Script thread only.
class MemoryGuard {
public:
    static constexpr std::int64_t FloorMb = 300;
    static constexpr std::int64_t ActGapMs = 20000;
    static constexpr std::int64_t LittleFreedMb = 50;
    static constexpr std::int64_t LongestGapMs = 300000;

    // `log` empty: the day log.
    explicit MemoryGuard(std::function<void(const std::string&)> log = {});

    // The one guard of the process; it survives re-opened bridge contexts.
    static MemoryGuard& Live();

    // Whether the scripts should trim now; `now` in monotonic milliseconds.
    bool Low(const MemoryReading& reading, std::int64_t now);
    // Changes the gap and logs why; an unchanged gap logs nothing.
    void SetGap(std::int64_t gapMs, std::string_view why);

    std::int64_t GapMs() const { return gap_ms_; }

private:
    std::function<void(const std::string&)> log_;
    std::int64_t gap_ms_ = ActGapMs;
    std::optional<std::int64_t> acted_at_;
    std::optional<std::int64_t> free_before_trim_;
};

}  // namespace qw
