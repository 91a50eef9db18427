#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace qw {

// One line of a wrapped text, as a range of code-point positions.
// A value: made on one thread, only read once another thread can see it.
struct TextSpan {
    int32_t Start = 0;
    int32_t Length = 0;

    bool operator==(const TextSpan&) const = default;

    std::string ToString() const {
        return "TextSpan { Start = " + std::to_string(Start) + ", Length = " + std::to_string(Length) + " }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const TextSpan& span) {
    return out << span.ToString();
}

}  // namespace qw

template <>
struct std::hash<qw::TextSpan> {
    std::size_t operator()(const qw::TextSpan& span) const noexcept {
        return std::hash<int64_t>{}((static_cast<int64_t>(span.Start) << 32) ^
                                    static_cast<uint32_t>(span.Length));
    }
};
