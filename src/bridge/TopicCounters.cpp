/*
 * Adds up the traffic, errors and longest duration of one topic and formats them as a log line.
 * Failed calls count as calls too, and their bytes and time are included.
 */
#include "bridge/TopicCounters.h"

#include <algorithm>

namespace qw {

void TopicCounters::Count(std::int64_t bytesIn, std::int64_t bytesOut, std::chrono::nanoseconds took,
                          bool failed) {
    ++calls_;
    bytes_in_ += bytesIn;
    bytes_out_ += bytesOut;
    longest_call_ = std::max(longest_call_, took);
    if (failed) {
        ++errors_;
    }
}

std::string TopicCounters::Describe(std::string_view topic) const {
    // Rounds down: 1999 ns is shown as 1 and 999 ns as 0.
    const auto micros = std::chrono::floor<std::chrono::microseconds>(longest_call_).count();
    std::string line = "Bridge topic ";
    line.append(topic);
    line += ": " + std::to_string(calls_) + " calls, " + std::to_string(bytes_in_) + " bytes in, " +
            std::to_string(bytes_out_) + " bytes out, longest " + std::to_string(micros) + " \xC2\xB5s, " +
            std::to_string(errors_) + " errors.";
    return line;
}

}  // namespace qw
