#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qw {

// The pointer in the game window's client area, pixels from its top left, with the area's size.
// A value: made on one thread, only read once another thread can see it.
struct ClientPointer {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    std::string ToString() const {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + " in " + std::to_string(width) + " x " +
               std::to_string(height) + ")";
    }
    bool operator==(const ClientPointer&) const = default;
};

}  // namespace qw

template <>
struct std::hash<qw::ClientPointer> {
    std::size_t operator()(const qw::ClientPointer& p) const noexcept {
        std::size_t h = std::hash<int32_t>{}(p.x);
        for (int32_t v : {p.y, p.width, p.height}) {
            h = h * 31 + std::hash<int32_t>{}(v);
        }
        return h;
    }
};
