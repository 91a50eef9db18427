#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace qw {

// One line of Mods.ini: whether the game loads the mod, and the tag group it was last planned in (one
// of the four tag names, or empty when the line names no valid tag).
// A value: made on one thread, only read once another thread can see it.
struct ModsIniEntry {
    bool on = true;
    std::string tag;

    bool operator==(const ModsIniEntry&) const = default;
    std::string ToString() const {
        return std::string("ModsIniEntry { On = ") + (on ? "true" : "false") + ", Tag = " + tag + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::ModsIniEntry> {
    std::size_t operator()(const qw::ModsIniEntry& entry) const noexcept {
        return std::hash<std::string>{}(entry.tag) * 31 + (entry.on ? 1 : 0);
    }
};
