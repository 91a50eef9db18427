#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qw {

// The bounds of a whole-number field: whether a partly typed text can still become a number, the
// clamped value a text settles to, and stepping a value. A plain value; script thread.
struct NumberRule {
    std::optional<int32_t> Min;
    std::optional<int32_t> Max;

    // A minus sign may be typed.
    bool Negative() const { return !Min || *Min < 0; }

    // Whether the text can stand in the field while it is being typed: an optional leading "-" (only
    // when Negative) and ASCII digits within the 32-bit range; the empty text and the lone sign fit.
    // The bounds do not apply, so a value below Min can be typed on the way to a larger one.
    bool Fits(std::string_view text) const;
    // The text as a 64-bit number: an optional "+" or "-" and ASCII digits, nothing else.
    static std::optional<int64_t> Parse(std::string_view text);
    // The text's number clamped to the bounds, or none when it is no number.
    std::optional<int32_t> Settle(std::string_view text) const { return Clamp(Parse(text)); }
    std::optional<int32_t> Clamp(std::optional<int64_t> value) const;
    // The value limited to [Min or the lowest int32, Max or the highest], the upper bound raised to
    // the lower one when it lies below it.
    int32_t Clamp(int64_t value) const;
    // From the text's settled value, or from `number` when the text settles to none, `by` steps of
    // `step`, clamped.
    int32_t Step(std::string_view text, int32_t number, int32_t by, int32_t step) const;

    bool operator==(const NumberRule&) const = default;
};

}  // namespace qw
