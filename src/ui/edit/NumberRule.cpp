/*
 * Turns a field's text into a number and holds it to the rule's bounds. Parse does the reading and
 * reports failure as an empty optional, which Clamp passes on, so Settle and Step can tell "no
 * number" from zero. Fits judges text that is still being typed, where Min matters only for
 * whether a minus sign is allowed.
 */
#include "ui/edit/NumberRule.h"

#include <limits>

namespace qw {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<int64_t> NumberRule::Parse(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Gathered as a negative number, whose range is one larger.
    int64_t value = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        const int64_t digit = c - '0';
        // Tested before multiplying, because signed overflow is undefined. At -922337203685477580
        // a digit 8 passes and lands exactly on the lowest int64, while a 9 is refused.
        if (value < (lowest + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // The lowest int64 has no positive counterpart, so negating it would overflow.
    if (value == lowest) {
        return std::nullopt;
    }
    return -value;
}

bool NumberRule::Fits(std::string_view text) const {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') {
        if (!Negative()) {
            return false;
        }
        digits.remove_prefix(1);
    }
    for (char c : digits) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    if (digits.empty()) {
        return true;
    }
    const std::optional<int64_t> value = Parse(text);
    return value && *value >= std::numeric_limits<int32_t>::min() &&
           *value <= std::numeric_limits<int32_t>::max();
}

int32_t NumberRule::Clamp(int64_t value) const {
    const int64_t low = Min.value_or(std::numeric_limits<int32_t>::min());
    int64_t high = Max.value_or(std::numeric_limits<int32_t>::max());
    if (high < low) {
        high = low;
    }
    if (value < low) {
        return static_cast<int32_t>(low);
    }
    if (value > high) {
        return static_cast<int32_t>(high);
    }
    return static_cast<int32_t>(value);
}

std::optional<int32_t> NumberRule::Clamp(std::optional<int64_t> value) const {
    if (!value) {
        return std::nullopt;
    }
    return Clamp(*value);
}

int32_t NumberRule::Step(std::string_view text, int32_t number, int32_t by, int32_t step) const {
    // Settling comes before stepping: with Max 10, the text "50" and one step of -1 give 9, not
    // 10. The product is widened to 64 bits so that Clamp sees the true sum.
    const int64_t from = Settle(text).value_or(number);
    return Clamp(from + static_cast<int64_t>(by) * step);
}

}  // namespace qw
