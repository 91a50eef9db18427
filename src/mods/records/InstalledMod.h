#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "mods/records/BrowsedMod.h"
#include "mods/records/ModRequirement.h"
#include "mods/records/RecordLists.h"
#include "mods/records/VersionNotes.h"

namespace qw {

// One mod found in the Patch folder, matched to a website mod where possible. Immutable; read from
// any thread.
struct InstalledMod {
    static constexpr std::string_view PlaceName = "Patch";

    // The mod's name in Patch: its folder or script name.
    std::string name;
    // The website mod it was matched to; shared, as every copy of the record is.
    SharedRecord<BrowsedMod> known;
    // The installed version's text; "?" when no known version is recognised.
    std::string version;
    RecordList<ModRequirement> requirements = EmptyRecordList<ModRequirement>();
    std::optional<VersionNotes> notes;
    // The matched mod's status is "update".
    bool update = false;

    std::string_view Place() const { return PlaceName; }
    // The website's name when the mod is matched to one that has a name, else the name in Patch.
    const std::string& Title() const;
    // The name keys under which requirements find this mod: those of its name and, when matched, of
    // the website mod's folder and slug. Already lower-case.
    std::set<std::string> Keys() const;

    bool operator==(const InstalledMod&) const = default;
    std::string ToString() const;
};

}  // namespace qw

template <>
struct std::hash<qw::InstalledMod> {
    std::size_t operator()(const qw::InstalledMod& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.known);
        qw::HashField(seed, record.version);
        qw::HashField(seed, record.requirements);
        qw::HashField(seed, record.notes);
        qw::HashField(seed, record.update);
        return seed;
    }
};
