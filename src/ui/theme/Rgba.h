#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qw {

// A colour of four channels, each 0..255 in every colour the themes accept; Alpha 255 is opaque.
// Used on the script thread by the theme model and its topics.
struct Rgba {
    std::int32_t Red = 0;
    std::int32_t Green = 0;
    std::int32_t Blue = 0;
    std::int32_t Alpha = 255;

    friend bool operator==(const Rgba&, const Rgba&) = default;

    // "#RRGGBB" (exactly seven characters; blanks may stand before or after the hex digits within
    // the six after "#"); when `text` is given `parts` is not looked at. Else 3 or 4 parts, each
    // 0..255: red, green, blue and alpha (255 when left out). Anything else gives no colour.
    static std::optional<Rgba> Read(std::optional<std::string_view> text,
                                    std::span<const std::int32_t> parts = {});

    // This colour's red, green and blue moved toward `other` by `share` (0..1); alpha stays.
    Rgba Toward(const Rgba& other, double share) const;
    // The WCAG 2 contrast ratio of the two colours: 1 to 21, the same either way round.
    double ContrastWith(const Rgba& other) const;
    // The WCAG 2 relative luminance, 0..1; alpha plays no part.
    double Luminance() const;

    // One channel (0..255) in linear light.
    static double Linear(std::int32_t part);
    // (to - from) * share + from in double precision, rounded to the nearest integer, halves to even.
    static std::int32_t Mix(std::int32_t from, std::int32_t to, double share);

    // "(r, g, b, a)", for diagnostics.
    std::string ToString() const;
};

struct RgbaHash {
    std::size_t operator()(const Rgba& c) const noexcept;
};

}  // namespace qw
