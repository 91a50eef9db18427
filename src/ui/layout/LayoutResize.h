#pragma once

#include <cstdint>
#include <string_view>

namespace qw {

// Which sides of a box the player may drag to resize it.
enum class LayoutResize : int32_t { Both = 0, Width = 1, Height = 2, None = 3 };

// The resize word the scripts give: "width", "height" or "none"; any other text means both.
constexpr LayoutResize LayoutResizeOf(std::string_view word) {
    if (word == "width") {
        return LayoutResize::Width;
    }
    if (word == "height") {
        return LayoutResize::Height;
    }
    return word == "none" ? LayoutResize::None : LayoutResize::Both;
}

}  // namespace qw
