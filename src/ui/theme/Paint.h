#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/theme/Rgba.h"

namespace qw {

// How the scripts paint one part of a button: a palette role or an effect they draw by name
// (optionally lifted by a percentage toward white), or a plain colour. Exactly one of Role and
// Value is set. Script thread only.
struct Paint {
    std::optional<std::string> Role;
    std::optional<Rgba> Value;
    std::int32_t Lift = 0;

    static Paint Of(std::string role) { return Paint{std::move(role), std::nullopt, 0}; }
    static Paint Of(const Rgba& value) { return Paint{std::nullopt, value, 0}; }
    static Paint Lifted(std::string name, std::int32_t percent) {
        return Paint{std::move(name), std::nullopt, percent};
    }

    friend bool operator==(const Paint&, const Paint&) = default;
};

}  // namespace qw
