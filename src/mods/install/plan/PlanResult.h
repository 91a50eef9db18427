#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/install/plan/PlannedMod.h"
#include "mods/local/ModsIni.h"
#include "mods/records/RecordLists.h"

namespace qw {

// The result of one planning run. Immutable; read from any thread.
struct PlanResult {
    // Every installed mod exactly once, in load order.
    RecordList<PlannedMod> mods = EmptyRecordList<PlannedMod>();
    // The lines of Mods.ini to write, in file order.
    RecordList<ModsIni::Line> ini = EmptyRecordList<ModsIni::Line>();

    bool operator==(const PlanResult&) const = default;
    std::string ToString() const {
        std::string lines = "[";
        for (const ModsIni::Line& line : *ini) {
            lines += (lines.size() > 1 ? ", (" : "(") + line.first + ", " + line.second.ToString() + ")";
        }
        return "PlanResult { Mods = " + record_text::Of(mods) + ", Ini = " + lines + "] }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::PlanResult> {
    std::size_t operator()(const qw::PlanResult& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.mods);
        qw::HashField(seed, record.ini);
        return seed;
    }
};
