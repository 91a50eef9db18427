#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "bridge/marshal/RubyRef.h"

namespace qw {

// A rectangle in screen pixels, y growing downward. The right and bottom edges lie outside it.
// A plain value, used on the script thread.
struct LayoutRect {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const LayoutRect&) const = default;

    // The scripts give any 32-bit values and the layout adds and multiplies them, so sums are
    // worked out in 64 bits; this brings one back into the 32-bit range (the nearest end).
    static constexpr int32_t Saturate(int64_t value) {
        constexpr int64_t low = std::numeric_limits<int32_t>::min();
        constexpr int64_t high = std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(value < low ? low : value > high ? high : value);
    }
    // The rectangle of 64-bit figures, each brought into the 32-bit range.
    static constexpr LayoutRect Of(int64_t x, int64_t y, int64_t width, int64_t height) {
        return LayoutRect{Saturate(x), Saturate(y), Saturate(width), Saturate(height)};
    }

    constexpr int64_t Right() const { return int64_t{X} + Width; }
    constexpr int64_t Bottom() const { return int64_t{Y} + Height; }

    // X <= x < X + Width and Y <= y < Y + Height.
    constexpr bool Contains(int64_t x, int64_t y) const {
        return X <= x && x < Right() && Y <= y && y < Bottom();
    }

    // The Array [x, y, width, height].
    RubyRef ToValue() const;

    std::string ToString() const;
};

inline std::ostream& operator<<(std::ostream& out, const LayoutRect& rect) {
    return out << rect.ToString();
}

// A point in screen pixels.
struct LayoutPoint {
    int32_t X = 0;
    int32_t Y = 0;

    bool operator==(const LayoutPoint&) const = default;

    std::string ToString() const;
};

inline std::ostream& operator<<(std::ostream& out, const LayoutPoint& point) {
    return out << point.ToString();
}

}  // namespace qw

template <>
struct std::hash<qw::LayoutRect> {
    std::size_t operator()(const qw::LayoutRect& r) const noexcept {
        const uint64_t a = (static_cast<uint64_t>(static_cast<uint32_t>(r.X)) << 32) | static_cast<uint32_t>(r.Y);
        const uint64_t b =
            (static_cast<uint64_t>(static_cast<uint32_t>(r.Width)) << 32) | static_cast<uint32_t>(r.Height);
        return std::hash<uint64_t>{}(a) * 31 + std::hash<uint64_t>{}(b);
    }
};
