#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// The downloadable package of one mod version for one platform, as the website lists it. Immutable;
// read from any thread. A copy with changes is a copy with fields assigned (see With).
struct SitePackage {
    // The package's file name as listed.
    std::string name;
    // Its size in bytes; 0 when not listed.
    std::int64_t size = 0;
    // Its SHA-256 as listed, lower-cased.
    std::string sha256;
    // Its download address as listed; checked to be on the website when it is downloaded.
    std::string url;

    bool operator==(const SitePackage&) const = default;
    std::string ToString() const {
        return "SitePackage { Name = " + name + ", Size = " + std::to_string(size) + ", Sha256 = " + sha256 +
               ", Url = " + url + " }";
    }

    // A copy with `change` applied to it.
    template <class Change>
    SitePackage With(Change change) const {
        SitePackage copy = *this;
        change(copy);
        return copy;
    }
};

}  // namespace qw

template <>
struct std::hash<qw::SitePackage> {
    std::size_t operator()(const qw::SitePackage& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.size);
        qw::HashField(seed, record.sha256);
        qw::HashField(seed, record.url);
        return seed;
    }
};
