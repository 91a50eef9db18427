#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// One mod of a website collection. Immutable; read from any thread.
struct CollectionEntry {
    // The mod's identifier on the website; never empty.
    std::string slug;
    // The version the collection names; may be empty.
    std::string version;
    // True only when the website marks the mod available with the JSON literal true.
    bool available = false;

    bool operator==(const CollectionEntry&) const = default;
    std::string ToString() const {
        return "CollectionEntry { Slug = " + slug + ", Version = " + version +
               ", Available = " + record_text::Of(available) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::CollectionEntry> {
    std::size_t operator()(const qw::CollectionEntry& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.slug);
        qw::HashField(seed, record.version);
        qw::HashField(seed, record.available);
        return seed;
    }
};
