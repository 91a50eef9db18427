#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "mods/records/RecordLists.h"

namespace qw {

// One requirement of a planned mod as the views show it. Immutable; read from any thread.
struct ModNeed {
    static constexpr std::string_view Met = "on";
    static constexpr std::string_view Off = "off";
    static constexpr std::string_view Missing = "missing";
    static constexpr std::string_view OlderVersion = "version";

    // The providing mod's title, the required name when nothing provides it, or the framework's title.
    std::string name;
    // The version the requirement asks for, "" when it names none.
    std::string version;
    std::string state;
    // The provider's version (the build version for the framework), or "".
    std::string have;
    // The provider's folder name, or "".
    std::string mod;

    bool operator==(const ModNeed&) const = default;
    std::string ToString() const {
        return "ModNeed { Name = " + name + ", Version = " + version + ", State = " + state + ", Have = " + have +
               ", Mod = " + mod + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::ModNeed> {
    std::size_t operator()(const qw::ModNeed& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.version);
        qw::HashField(seed, record.state);
        qw::HashField(seed, record.have);
        qw::HashField(seed, record.mod);
        return seed;
    }
};
