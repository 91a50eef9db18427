#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace qw {

// A piece of one part of a log row, placed on one of the row's lines. X and
// Width are pixel sums, kept in 64 bits so that no learned width can overflow.
// A value: made on one thread, only read once another thread can see it.
struct RowSegment {
    int64_t X = 0;
    int32_t Part = 0;
    std::string Text;
    int64_t Width = 0;

    bool operator==(const RowSegment&) const = default;

    std::string ToString() const {
        return "RowSegment { X = " + std::to_string(X) + ", Part = " + std::to_string(Part) +
               ", Text = " + Text + ", Width = " + std::to_string(Width) + " }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const RowSegment& segment) {
    return out << segment.ToString();
}

}  // namespace qw

template <>
struct std::hash<qw::RowSegment> {
    std::size_t operator()(const qw::RowSegment& s) const noexcept {
        std::size_t h = std::hash<int64_t>{}(s.X);
        h = h * 31 + std::hash<int32_t>{}(s.Part);
        h = h * 31 + std::hash<std::string>{}(s.Text);
        return h * 31 + std::hash<int64_t>{}(s.Width);
    }
};
