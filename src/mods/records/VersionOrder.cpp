/*
 * Reads the leading dotted numbers of a version text into a vector and compares two such vectors
 * place by place. The text overload of Compare runs Numbers on both sides and leaves the ordering
 * rules to the vector overload. Text after the numbers plays no part, so "1.2-beta" and "1.2"
 * count as the same.
 */
#include "mods/records/VersionOrder.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace qw {

const Pattern& VersionOrder::LeadingNumbers() {
    // White space as in TextHelpers (the engine's \s also takes U+180E); \d is any decimal digit.
    static const Pattern& pattern = *new Pattern(R"(^[\t-\r\x{85}\p{Z}]*[vV]?(\d+(?:\.\d+)*))");
    return pattern;
}

std::vector<std::int32_t> VersionOrder::Numbers(std::string_view version) {
    std::vector<std::int32_t> numbers;
    std::optional<PatternMatch> match;
    try {
        match = LeadingNumbers().Match(version);
    } catch (const PatternTimeoutException&) {
        // A run of numbers too long for the engine's limits: the text has no numbers it can read.
        return numbers;
    }
    if (!match) {
        return numbers;
    }
    const std::string_view run = match->Group(1);
    std::size_t start = 0;
    // For "1.10" the starts are 0 and 2; the last number sets start to 5, past the size of 4,
    // which ends the loop.
    while (start <= run.size()) {
        std::size_t dot = run.find('.', start);
        if (dot == std::string_view::npos) {
            dot = run.size();
        }
        std::int64_t value = 0;
        bool readable = dot > start;
        for (std::size_t i = start; i < dot && readable; ++i) {
            const char c = run[i];
            if (c < '0' || c > '9') {
                readable = false;
                break;
            }
            value = value * 10 + (c - '0');
            // Checked after each digit, so the 64-bit value cannot overflow however long the
            // number is. "2147483648" becomes unreadable at its last digit and counts as
            // 2147483647.
            if (value > std::numeric_limits<std::int32_t>::max()) {
                readable = false;
            }
        }
        numbers.push_back(readable ? static_cast<std::int32_t>(value) : std::numeric_limits<std::int32_t>::max());
        start = dot + 1;
    }
    return numbers;
}

int VersionOrder::Compare(const std::vector<std::int32_t>* x, const std::vector<std::int32_t>* y) {
    const std::size_t x_size = x == nullptr ? 0 : x->size();
    const std::size_t y_size = y == nullptr ? 0 : y->size();
    if (x_size == 0 || y_size == 0) {
        return x_size == y_size ? 0 : (x_size == 0 ? -1 : 1);
    }
    // Missing places count as 0: "1.2" equals "1.2.0", and "1.2" is older than "1.10" because 2 <
    // 10.
    for (std::size_t i = 0; i < std::max(x_size, y_size); ++i) {
        const std::int32_t a = i < x_size ? (*x)[i] : 0;
        const std::int32_t b = i < y_size ? (*y)[i] : 0;
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return 0;
}

int VersionOrder::Compare(std::string_view one, std::string_view other) {
    const std::vector<std::int32_t> x = Numbers(one);
    const std::vector<std::int32_t> y = Numbers(other);
    return Compare(&x, &y);
}

}  // namespace qw
