#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/theme/NameMap.h"
#include "ui/theme/Rgba.h"

namespace qw {

// One look preset as a mod gives it. Script thread only.
struct PresetSpec {
    // Stored exactly as the mod wrote it.
    std::string Name;
    // The preset it starts from; only the first preset starts from nothing.
    std::optional<std::string> From;
    // Palette role to colour.
    NameMap<Rgba> Palette;
    // Typography name to size.
    NameMap<std::int32_t> Typography;
    // The mod that adds it.
    std::string Mod;
    // The game's window gives the surfaces from this preset on toward the first one.
    bool Game = false;
    // Figures the scripts use; resolving fills in their defaults.
    std::optional<std::int32_t> Spacing;
    std::optional<std::pair<std::int32_t, std::int32_t>> Rows;
    std::optional<std::pair<std::int32_t, std::int32_t>> Motion;
    std::optional<std::vector<std::int32_t>> Elevation;

    friend bool operator==(const PresetSpec&, const PresetSpec&) = default;
};

}  // namespace qw
