#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qw {

// How a component lays out its children, how a line's free space is spread (justify) and where a
// child sits across the line (align). The name tables hold the scripts' names by value.
// Script thread only.
enum class FlowLayout : int32_t { Column = 0, Row = 1, Grid = 2, Absolute = 3 };
enum class FlowJustify : int32_t { Start = 0, Center = 1, End = 2, Between = 3 };
enum class FlowAlign : int32_t { Start = 0, Center = 1, End = 2, Stretch = 3 };

inline constexpr std::array<std::string_view, 4> FlowLayoutNames{"column", "row", "grid", "absolute"};
inline constexpr std::array<std::string_view, 4> FlowJustifyNames{"start", "center", "end", "between"};
inline constexpr std::array<std::string_view, 4> FlowAlignNames{"start", "center", "end", "stretch"};

}  // namespace qw
