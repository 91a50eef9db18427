#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/TextSpan.h"

namespace qw {

// Texts as arrays of code points (Unicode scalar values), the unit every
// measurement, cut and wrap of the ui works in.
// Any thread: it keeps no state of its own.
class CodePoints {
public:
    // The code points of a UTF-8 text, in order; ill-formed bytes give U+FFFD.
    static std::vector<int32_t> Of(std::string_view text);

    // The UTF-8 text of code points. A value that is not a Unicode scalar
    // value (negative, above U+10FFFF, or a surrogate) throws
    // std::invalid_argument.
    static std::string Text(std::span<const int32_t> points);
    // Appends the UTF-8 form of one scalar value to `out`.
    static void Append(std::string& out, int32_t point);

    // 32 and 9 through 13.
    static bool IsSpace(int32_t point) { return point == 32 || (point >= 9 && point <= 13); }
    // Below 32, and 127 through 159.
    static bool IsControl(int32_t point) { return point < 32 || (point >= 127 && point <= 159); }

    // The points without their trailing run of 0, 9 through 13 and 32.
    static std::span<const int32_t> RightStripped(std::span<const int32_t> points);
    // The maximal runs of points that are not IsSpace, in order.
    static std::vector<std::vector<int32_t>> Words(std::span<const int32_t> points);
    // The maximal runs of equal IsSpace verdict as (start, length) pairs.
    static std::vector<TextSpan> Runs(std::span<const int32_t> points);

    // Whether RightStripped removes this point.
    static bool IsStripped(int32_t point) { return point == 0 || IsSpace(point); }
};

}  // namespace qw
