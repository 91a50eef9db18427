#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// A link of a mod: its source, homepage, support or donation page. Immutable; read from any thread.
struct SiteLink {
    // One of SiteMeta::LinkKinds.
    std::string kind;
    // An absolute http or https address, as listed (trimmed).
    std::string url;

    bool operator==(const SiteLink&) const = default;
    std::string ToString() const { return "SiteLink { Kind = " + kind + ", Url = " + url + " }"; }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteLink> {
    std::size_t operator()(const qw::SiteLink& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.kind);
        qw::HashField(seed, record.url);
        return seed;
    }
};
