#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// A person credited for a mod, and their role. Immutable; read from any thread.
struct SiteCredit {
    // Never empty.
    std::string name;
    // What they did; may be empty.
    std::string role;

    bool operator==(const SiteCredit&) const = default;
    std::string ToString() const { return "SiteCredit { Name = " + name + ", Role = " + role + " }"; }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteCredit> {
    std::size_t operator()(const qw::SiteCredit& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.role);
        return seed;
    }
};
