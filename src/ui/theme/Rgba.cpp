/*
 * Turns text or number lists into colours, blends them and measures how well two of them contrast.
 * Contrast rests on luminance, which in turn rests on the linear form of each channel, while
 * blending works on the stored channel values and rounds back to whole numbers. Floating-point
 * results are stored as plain doubles at set points, so that the same input gives the same figure
 * on each call.
 */
#include "ui/theme/Rgba.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace qw {

namespace {

// The blanks allowed around the hex digits of "#RRGGBB".
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Rounds to a double in memory. The 32-bit Windows build computes on the x87 unit, whose wider
// intermediate results would otherwise move halves (25 + 230 * 0.05 must be exactly 36.5) and make
// the same ratio differ between two calls.
double Narrow(double value) {
    // The volatile store and load drop any extra register precision; without them the compiler
    // could keep the wider value.
    volatile double kept = value;
    return kept;
}

// 36.5 has floor 36 and rest 0.5, and 36 is even, so it stays 36; 37.5 goes up to 38.
std::int32_t RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double rest = value - floor;
    double rounded = floor;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(floor, 2.0) != 0.0)) {
        rounded = floor + 1.0;
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::optional<Rgba> Rgba::Read(std::optional<std::string_view> text, std::span<const std::int32_t> parts) {
    if (text) {
        // Only ASCII can be read, so seven bytes are seven characters.
        if (text->size() != 7 || (*text)[0] != '#') {
            return std::nullopt;
        }
        const std::string_view digits = text->substr(1);
        std::size_t at = 0;
        while (at < digits.size() && IsBlank(digits[at])) {
            ++at;
        }
        // At most six digits reach this loop, so the number stays within 24 bits.
        std::int32_t number = 0;
        std::size_t read = 0;
        for (; at < digits.size() && HexValue(digits[at]) >= 0; ++at, ++read) {
            number = number * 16 + HexValue(digits[at]);
        }
        while (at < digits.size() && IsBlank(digits[at])) {
            ++at;
        }
        // "#  FF  " passes with two digits read and gives 0, 0, 255, while "#12 456" stops at the
        // inner blank with digits left over and is refused.
        if (read == 0 || at != digits.size()) {
            return std::nullopt;
        }
        return Rgba{(number >> 16) & 0xFF, (number >> 8) & 0xFF, number & 0xFF, 255};
    }
    if (parts.size() != 3 && parts.size() != 4) {
        return std::nullopt;
    }
    if (std::any_of(parts.begin(), parts.end(), [](std::int32_t p) { return p < 0 || p > 255; })) {
        return std::nullopt;
    }
    return Rgba{parts[0], parts[1], parts[2], parts.size() == 4 ? parts[3] : 255};
}

Rgba Rgba::Toward(const Rgba& other, double share) const {
    return Rgba{Mix(Red, other.Red, share), Mix(Green, other.Green, share), Mix(Blue, other.Blue, share),
                Alpha};
}

double Rgba::ContrastWith(const Rgba& other) const {
    const double a = Luminance();
    const double b = other.Luminance();
    // Lighter over darker makes the order of the two colours irrelevant, and 0.05 keeps the
    // divisor above zero: white and black give 1.05 / 0.05, which is 21.
    return Narrow((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
}

double Rgba::Luminance() const {
    return Narrow(0.2126 * Linear(Red) + 0.7152 * Linear(Green) + 0.0722 * Linear(Blue));
}

double Rgba::Linear(std::int32_t part) {
    const double x = Narrow(part / 255.0);
    return Narrow(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
}

std::int32_t Rgba::Mix(std::int32_t from, std::int32_t to, double share) {
    const double moved = Narrow((static_cast<double>(to) - from) * share);
    return RoundHalfEven(Narrow(moved + from));
}

std::string Rgba::ToString() const {
    return "(" + std::to_string(Red) + ", " + std::to_string(Green) + ", " + std::to_string(Blue) + ", " +
           std::to_string(Alpha) + ")";
}

std::size_t RgbaHash::operator()(const Rgba& c) const noexcept {
    // The unsigned 32-bit casts keep a negative channel from spreading its sign over the others;
    // channels in 0..255 land in separate 16-bit lanes.
    const auto packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.Red)) << 48) ^
                        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.Green)) << 32) ^
                        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.Blue)) << 16) ^
                        static_cast<std::uint32_t>(c.Alpha);
    return std::hash<std::uint64_t>{}(packed);
}

}  // namespace qw
