#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// One filter row of a browse: a value the player can pick and how many listed mods carry it.
// Immutable; read from any thread.
struct BrowseCount {
    // What a pick of this row names: a category slug, a keyword, a language tag or a game edition.
    std::string value;
    // What the player reads.
    std::string name;
    std::int32_t mods = 0;
    bool picked = false;

    bool operator==(const BrowseCount&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "BrowseCount { Value = " + value + ", Name = " + name + ", Mods = " + Of(mods) +
               ", Picked = " + Of(picked) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::BrowseCount> {
    std::size_t operator()(const qw::BrowseCount& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.value);
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.mods);
        qw::HashField(seed, record.picked);
        return seed;
    }
};
