#pragma once

#include <optional>
#include <string>

#include "ui/theme/Rgba.h"

namespace qw {

// A colour given by name (a palette role, a colour or an effect, looked up when a preset is
// resolved) or by value. Script thread only.
struct LookColor {
    std::optional<std::string> Name;
    std::optional<Rgba> Value;

    static LookColor Named(std::string name) { return LookColor{std::move(name), std::nullopt}; }
    static LookColor Of(const Rgba& value) { return LookColor{std::nullopt, value}; }

    friend bool operator==(const LookColor&, const LookColor&) = default;
};

}  // namespace qw
