#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qw {

// What one topic did in the current counting period of a bridge context.
// Script thread only.
class TopicCounters {
public:
    // One more call: adds the byte counts, keeps the longest duration, and
    // counts an error when `failed`.
    void Count(std::int64_t bytesIn, std::int64_t bytesOut, std::chrono::nanoseconds took, bool failed);

    // The report line of these counters under `topic`.
    std::string Describe(std::string_view topic) const;

    std::int64_t Calls() const noexcept { return calls_; }
    std::int64_t BytesIn() const noexcept { return bytes_in_; }
    std::int64_t BytesOut() const noexcept { return bytes_out_; }
    std::int64_t Errors() const noexcept { return errors_; }
    std::chrono::nanoseconds LongestCall() const noexcept { return longest_call_; }

private:
    std::int64_t calls_ = 0;
    std::int64_t bytes_in_ = 0;
    std::int64_t bytes_out_ = 0;
    std::int64_t errors_ = 0;
    std::chrono::nanoseconds longest_call_{0};
};

}  // namespace qw
