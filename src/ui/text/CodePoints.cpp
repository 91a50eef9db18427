/*
 * Converts between UTF-8 and arrays of code points, and cuts such arrays at white space. Of and
 * Text are the two directions, with Append as the checked step for a single point. RightStripped,
 * Words and Runs scan for the longest stretches using the predicates in the header.
 */
#include "ui/text/CodePoints.h"

#include <stdexcept>

#include "runtime/TextHelpers.h"

namespace qw {

std::vector<int32_t> CodePoints::Of(std::string_view text) {
    std::vector<int32_t> points;
    // The byte count is enough room, since a code point takes at least one byte.
    points.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        points.push_back(static_cast<int32_t>(TextHelpers::NextCodePoint(text, at)));
    }
    return points;
}

void CodePoints::Append(std::string& out, int32_t point) {
    // Checked before the cast, which would turn a negative value into a large unsigned one.
    if (point < 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        throw std::invalid_argument("points: " + std::to_string(point) + " is no Unicode scalar value");
    }
    TextHelpers::AppendUtf8(out, static_cast<char32_t>(point));
}

std::string CodePoints::Text(std::span<const int32_t> points) {
    std::string text;
    text.reserve(points.size());
    for (int32_t point : points) {
        Append(text, point);
    }
    return text;
}

// The result is a view into the caller's array and must not outlive it.
std::span<const int32_t> CodePoints::RightStripped(std::span<const int32_t> points) {
    std::size_t end = points.size();
    while (end > 0 && IsStripped(points[end - 1])) {
        --end;
    }
    return points.first(end);
}

std::vector<std::vector<int32_t>> CodePoints::Words(std::span<const int32_t> points) {
    std::vector<std::vector<int32_t>> words;
    std::size_t at = 0;
    while (at < points.size()) {
        if (IsSpace(points[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < points.size() && !IsSpace(points[end])) {
            ++end;
        }
        words.emplace_back(points.begin() + static_cast<std::ptrdiff_t>(at),
                           points.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return words;
}

// The runs cover each point exactly once: {32, 65, 66, 32} gives (0, 1), (1, 2), (3, 1). Words
// would return only {65, 66}, as a copy.
std::vector<TextSpan> CodePoints::Runs(std::span<const int32_t> points) {
    std::vector<TextSpan> runs;
    std::size_t at = 0;
    while (at < points.size()) {
        bool space = IsSpace(points[at]);
        std::size_t end = at + 1;
        while (end < points.size() && IsSpace(points[end]) == space) {
            ++end;
        }
        runs.push_back({static_cast<int32_t>(at), static_cast<int32_t>(end - at)});
        at = end;
    }
    return runs;
}

}  // namespace qw
