#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/IBridgeLog.h"

namespace qw {

// The failures caught at the exported functions and the game window's
// procedure, so the game runs on; their count is logged at most once a
// minute, from the drain.
//
// Note is called from the script thread and the window procedure's thread:
// the count is atomic and the latest failure with its place sits behind a
// lock. LogNoted runs on the script thread.
class ExportFaults {
public:
    // The shortest time between two reports, in milliseconds.
    static constexpr std::int64_t LogGapMs = 60000;

    // A monotonic clock in milliseconds. Its first reading may be 0.
    using Clock = std::function<std::int64_t()>;

    explicit ExportFaults(Clock clock = {});
    ExportFaults(const ExportFaults&) = delete;
    ExportFaults& operator=(const ExportFaults&) = delete;

    // The process's fault counter.
    static ExportFaults& Process();

    // Keeps `place` and `failure` (its full description) as the latest and
    // counts one more failure. Never throws.
    void Note(std::string_view place, std::string_view failure) noexcept;
    // The same for the failure being handled now; call inside a catch block.
    void NoteCurrent(std::string_view place) noexcept;

    // Writes the report line when failures were noted since the last report
    // and the last report is at least LogGapMs old.
    void LogNoted(IBridgeLog& log);

    // Failures noted so far.
    std::uint32_t Noted() const noexcept { return noted_.load(std::memory_order_acquire); }

private:
    Clock clock_;
    std::atomic<std::uint32_t> noted_{0};
    std::mutex gate_;
    std::string last_;
    std::string last_place_;
    std::uint32_t told_ = 0;
    // When the last report was written; none before the first.
    std::optional<std::int64_t> told_at_;
};

}  // namespace qw
