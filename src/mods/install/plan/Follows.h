#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mods/records/InstalledMod.h"
#include "mods/records/RecordLists.h"

namespace qw {

// What one mod must load after within its tag group. The sets compare by identity, as the records'
// lists do. Immutable; read from any thread.
struct Follows {
    using ModSet = std::shared_ptr<const std::unordered_set<InstalledMod>>;

    // The other mods of the group that provide one of its requirements.
    ModSet needs = Empty();
    // The other mods of the group that its own or their load-order hints put before it, less the
    // hints dropped against a need or to break a circle.
    ModSet hinted = Empty();

    bool Precede(const InstalledMod& other) const { return needs->contains(other) || hinted->contains(other); }

    bool operator==(const Follows&) const = default;
    std::string ToString() const { return "Follows { Needs = " + Names(*needs) + ", Hinted = " + Names(*hinted) + " }"; }

    static const ModSet& Empty() {
        static const ModSet& empty = *new ModSet(std::make_shared<const std::unordered_set<InstalledMod>>());
        return empty;
    }

private:
    // The mods' names, sorted so the text does not depend on the set's order.
    static std::string Names(const std::unordered_set<InstalledMod>& mods) {
        std::vector<std::string> names;
        for (const InstalledMod& mod : mods) {
            names.push_back(mod.name);
        }
        std::sort(names.begin(), names.end());
        std::string text = "[";
        for (const std::string& name : names) {
            text += (text.size() > 1 ? ", " : "") + name;
        }
        return text + "]";
    }
};

// Each mod of a tag group to what it must load after.
using FollowsMap = std::unordered_map<InstalledMod, Follows>;

}  // namespace qw

template <>
struct std::hash<qw::Follows> {
    std::size_t operator()(const qw::Follows& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.needs);
        qw::HashField(seed, record.hinted);
        return seed;
    }
};
