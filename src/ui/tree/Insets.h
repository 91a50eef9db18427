#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "ui/layout/LayoutRect.h"

namespace qw {

// Four distances in from the sides of a rectangle (padding, margins, the room a component leaves
// around its content). A plain value, used on the script thread.
struct Insets {
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Left = 0;

    bool operator==(const Insets&) const = default;

    // Left + Right and Top + Bottom, exact (two 32-bit figures may not fit 32 bits).
    constexpr int64_t Horizontal() const { return int64_t{Left} + Right; }
    constexpr int64_t Vertical() const { return int64_t{Top} + Bottom; }

    // The rectangle moved in by the insets; a width or height below 0 becomes 0.
    constexpr LayoutRect Inside(const LayoutRect& rect) const {
        const int64_t width = int64_t{rect.Width} - Horizontal();
        const int64_t height = int64_t{rect.Height} - Vertical();
        return LayoutRect::Of(int64_t{rect.X} + Left, int64_t{rect.Y} + Top, width < 0 ? 0 : width,
                              height < 0 ? 0 : height);
    }

    std::string ToString() const {
        return "Insets { Top = " + std::to_string(Top) + ", Right = " + std::to_string(Right) +
               ", Bottom = " + std::to_string(Bottom) + ", Left = " + std::to_string(Left) + " }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const Insets& insets) {
    return out << insets.ToString();
}

}  // namespace qw
