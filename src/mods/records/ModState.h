#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "mods/records/ModVersion.h"
#include "mods/records/RecordLists.h"

namespace qw {

// How a website mod stands in the Patch folder. Immutable; read from any thread.
struct ModState {
    // One of the words of ModStatus.
    std::string status;
    // The known version recognised in Patch, or none.
    std::optional<ModVersion> installed;
    // The mod must be installed again although `installed` names a version.
    bool repair = false;

    bool operator==(const ModState&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "ModState { Status = " + status + ", Installed = " + Of(installed) + ", Repair = " + Of(repair) +
               " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::ModState> {
    std::size_t operator()(const qw::ModState& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.status);
        qw::HashField(seed, record.installed);
        qw::HashField(seed, record.repair);
        return seed;
    }
};
