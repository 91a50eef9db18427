#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/install/plan/ModWarning.h"
#include "mods/records/InstalledMod.h"
#include "mods/records/RecordLists.h"

namespace qw {

// One installed mod in the load plan: its tag group, where the tag came from, whether the game loads
// it, and its warnings. Immutable; read from any thread.
struct PlannedMod {
    InstalledMod mod;
    // "Framework", "Title", "Regular" or "Data".
    std::string tag;
    // "site", "shipped" or "default".
    std::string tag_from;
    bool on = true;
    // Empty for a mod that is off.
    RecordList<ModWarning> warnings = EmptyRecordList<ModWarning>();

    bool operator==(const PlannedMod&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "PlannedMod { Mod = " + mod.ToString() + ", Tag = " + tag + ", TagFrom = " + tag_from +
               ", On = " + Of(on) + ", Warnings = " + Of(warnings) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::PlannedMod> {
    std::size_t operator()(const qw::PlannedMod& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.mod);
        qw::HashField(seed, record.tag);
        qw::HashField(seed, record.tag_from);
        qw::HashField(seed, record.on);
        qw::HashField(seed, record.warnings);
        return seed;
    }
};
