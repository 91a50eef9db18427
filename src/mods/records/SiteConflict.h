#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// A mod that a version conflicts with, and the author's note on it. Immutable; read from any thread.
struct SiteConflict {
    // The other mod's name or slug; never empty.
    std::string slug;
    // May be empty.
    std::string note;

    bool operator==(const SiteConflict&) const = default;
    std::string ToString() const { return "SiteConflict { Slug = " + slug + ", Note = " + note + " }"; }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteConflict> {
    std::size_t operator()(const qw::SiteConflict& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.slug);
        qw::HashField(seed, record.note);
        return seed;
    }
};
