#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "mods/records/RecordLists.h"

namespace qw {

// One warning about a mod that is on: a conflict, a load-order hint the order breaks, or a requirement
// that is missing, off, too old or loads later. Immutable; read from any thread.
struct ModWarning {
    static constexpr std::string_view Conflict = "conflict";
    static constexpr std::string_view LoadsBeforeHint = "loads_before";
    static constexpr std::string_view LoadsAfterHint = "loads_after";
    static constexpr std::string_view Missing = "missing";
    static constexpr std::string_view Off = "off";
    static constexpr std::string_view OlderVersion = "version";
    static constexpr std::string_view LoadsLater = "order";

    std::string kind;
    // The other mod's folder name, a required name, or the framework's name.
    std::string name;
    // The version the requirement asks for, or "".
    std::string version;
    // The conflict's note, or "".
    std::string note;

    bool operator==(const ModWarning&) const = default;
    std::string ToString() const {
        return "ModWarning { Kind = " + kind + ", Name = " + name + ", Version = " + version + ", Note = " + note +
               " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::ModWarning> {
    std::size_t operator()(const qw::ModWarning& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.kind);
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.version);
        qw::HashField(seed, record.note);
        return seed;
    }
};
