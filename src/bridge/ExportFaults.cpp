/*
 * Collects failures caught at the exports and turns them into occasional log lines. Note may run
 * on several threads and keeps the latest texts under the lock; LogNoted compares the atomic count
 * with the count last told and reports the difference.
 */
#include "bridge/ExportFaults.h"

#include <chrono>
#include <exception>

#include "runtime/FailureText.h"

namespace qw {

namespace {

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ExportFaults::ExportFaults(Clock clock) : clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {}

ExportFaults& ExportFaults::Process() {
    // Never destroyed, so failures noted during process exit still find a live object.
    static ExportFaults& faults = *new ExportFaults();
    return faults;
}

void ExportFaults::Note(std::string_view place, std::string_view failure) noexcept {
    try {
        std::lock_guard lock(gate_);
        last_place_.assign(place);
        last_.assign(failure);
    } catch (...) {
        // Out of memory while keeping the texts: the count below still moves.
    }
    noted_.fetch_add(1, std::memory_order_acq_rel);
}

void ExportFaults::NoteCurrent(std::string_view place) noexcept {
    std::string failure;
    try {
        failure = FailureText::OfCurrent();
    } catch (...) {
    }
    Note(place, failure);
}

void ExportFaults::LogNoted(IBridgeLog& log) {
    const std::uint32_t noted = Noted();
    if (noted == told_) {
        return;
    }
    const std::int64_t now = clock_();
    if (told_at_ && now - *told_at_ < LogGapMs) {
        return;
    }
    // Copied under the lock but written after it is released, so a slow log cannot hold up Note.
    std::string place;
    std::string failure;
    {
        std::lock_guard lock(gate_);
        place = last_place_;
        failure = last_;
    }
    log.Write("caught " + std::to_string(noted - told_) +
              " error(s) in the DLL's exports or window procedure, and the game ran on; the last, in " +
              place + ": " + failure);
    // Set after the write, so a throwing log leaves these failures to be reported later.
    told_ = noted;
    told_at_ = now;
}

}  // namespace qw
