#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/install/plan/PlanResult.h"
#include "mods/records/InstalledMod.h"
#include "mods/records/RecordLists.h"

namespace qw {

// The installed state as one handler call found it: the mods in Patch, their load plan, and whether
// the website list and Mods.ini could be read. Never kept between calls. Immutable; read from any
// thread.
struct Snapshot {
    // The mods found in Patch, in scan order.
    RecordList<InstalledMod> installed = EmptyRecordList<InstalledMod>();
    PlanResult plan;
    // The website list was in the cache and could be read.
    bool site = false;
    // Mods.ini could be read (a missing file counts as readable and empty).
    bool ini_readable = true;

    bool operator==(const Snapshot&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "Snapshot { Installed = " + Of(installed) + ", Plan = " + plan.ToString() + ", Site = " + Of(site) +
               ", IniReadable = " + Of(ini_readable) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::Snapshot> {
    std::size_t operator()(const qw::Snapshot& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.installed);
        qw::HashField(seed, record.plan);
        qw::HashField(seed, record.site);
        qw::HashField(seed, record.ini_readable);
        return seed;
    }
};
