#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// A category of the mod website. Immutable; read from any thread.
struct SiteCategory {
    // Its identifier; never empty.
    std::string slug;
    // Its display name.
    std::string name;

    bool operator==(const SiteCategory&) const = default;
    std::string ToString() const { return "SiteCategory { Slug = " + slug + ", Name = " + name + " }"; }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteCategory> {
    std::size_t operator()(const qw::SiteCategory& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.slug);
        qw::HashField(seed, record.name);
        return seed;
    }
};
