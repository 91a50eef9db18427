#pragma once

#include <cstdint>

namespace qw {

// A node's natural outer size and its content size, as Flow measures them. A plain value, used on
// the script thread.
struct FlowNatural {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ContentWidth = 0;
    int32_t ContentHeight = 0;
};

}  // namespace qw
