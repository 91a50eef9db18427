#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

// A date and time with the offset from UTC it was written with. Two values are equal, and order, as the
// instants they name: 12:00+02:00 equals 10:00Z. Immutable; read from any thread.
struct DateTimeOffset {
    static constexpr std::int64_t TicksPerSecond = 10000000;

    // The instant in 100-nanosecond ticks since 1970-01-01T00:00:00Z.
    std::int64_t utc_ticks = 0;
    // The offset of the local time written, in minutes east of UTC.
    std::int32_t offset_minutes = 0;

    bool operator==(const DateTimeOffset& other) const { return utc_ticks == other.utc_ticks; }
    std::strong_ordering operator<=>(const DateTimeOffset& other) const {
        return utc_ticks <=> other.utc_ticks;
    }

    // The text form "yyyy-MM-ddTHH:mm:ss[.fraction]±HH:mm" in the written offset.
    std::string ToString() const;

    // A date and time in the house's formats: "yyyy-MM-dd", or that followed by "T" or one blank and
    // "HH:mm", "HH:mm:ss" or "HH:mm:ss." with 1 to 7 digits, then "Z", "±HH:mm", "±HHmm" or nothing.
    // Without an offset the time is local time by the C library's zone rules (TZ). Years 0001 to 9999,
    // offsets up to 14 hours. Anything else, white space included, gives none.
    static std::optional<DateTimeOffset> Parse(std::string_view text);

    // The instant of a UTC date and time; the fields must be in range.
    static std::int64_t TicksOf(int year, int month, int day, int hour, int minute, int second,
                                std::int64_t fraction_ticks);
};

}  // namespace qw

template <>
struct std::hash<qw::DateTimeOffset> {
    std::size_t operator()(const qw::DateTimeOffset& time) const noexcept {
        return std::hash<std::int64_t>{}(time.utc_ticks);
    }
};
