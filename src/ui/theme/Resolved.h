#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/theme/NameMap.h"
#include "ui/theme/Rgba.h"

namespace qw {

// A look preset turned into the figures the scripts draw with. A name without a value is absent
// from its map. Script thread only.
struct Resolved {
    // The preset's name as stored.
    std::string Name;
    // Some preset of the chain takes the game window's colours.
    bool Game = false;
    NameMap<Rgba> Palette;
    NameMap<Rgba> Colors;
    NameMap<std::int32_t> Typography;
    std::int32_t Spacing = 0;
    std::pair<std::int32_t, std::int32_t> Rows;
    std::pair<std::int32_t, std::int32_t> Motion;
    std::vector<std::int32_t> Elevation;

    friend bool operator==(const Resolved&, const Resolved&) = default;
};

}  // namespace qw
