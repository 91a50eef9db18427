#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "mods/records/RecordLists.h"

namespace qw {

// One mod that a version of a website mod needs, with the lowest version it wants. Immutable; read
// from any thread.
struct ModRequirement {
    // The needed mod's slug on the website, trimmed; never empty.
    std::string name;
    // The lowest version wanted, trimmed; empty when any version will do.
    std::string version;

    bool operator==(const ModRequirement&) const = default;
    std::string ToString() const {
        return "ModRequirement { Name = " + name + ", Version = " + version + " }";
    }

    // The requirements in the "requires" array of a version object of the website's list: its object
    // entries in order, each with "slug" and "minVersion", those without a slug left out. Anything but
    // an array gives the empty list.
    static RecordList<ModRequirement> Read(const nlohmann::json& owner);

    // The trimmed text of a key of a JSON object; empty when it is missing or holds no string.
    static std::string TextOf(const nlohmann::json& element, std::string_view name);

    // The name key by which requirements, load-order hints and needed names find mods, folders and
    // slugs: a trailing ".rb" (any case) dropped, blanks, "-" and "_" removed, the rest lower-cased.
    static std::string KeyOf(std::string_view name);
};

}  // namespace qw

template <>
struct std::hash<qw::ModRequirement> {
    std::size_t operator()(const qw::ModRequirement& requirement) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, requirement.name);
        qw::HashField(seed, requirement.version);
        return seed;
    }
};
