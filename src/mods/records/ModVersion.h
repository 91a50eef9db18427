#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "mods/records/ModRequirement.h"
#include "mods/records/RecordLists.h"
#include "mods/records/VersionNotes.h"

namespace qw {

// One version of a website mod that this platform can download. Immutable; read from any thread.
struct ModVersion {
    // As the website gives it.
    std::string version;
    // The mod's name in Patch that this version's files give: the folder or script it installs as.
    std::string name;
    // Path relative to Patch (forward slashes) to the file's lower-case SHA-256.
    RecordMap files = EmptyRecordMap();
    // "requires" is a keyword, hence the longer name.
    RecordList<ModRequirement> requirements = EmptyRecordList<ModRequirement>();
    std::optional<VersionNotes> notes;

    bool operator==(const ModVersion&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "ModVersion { Version = " + version + ", Name = " + name + ", Files = " + Of(files) +
               ", Requires = " + Of(requirements) + ", Notes = " + Of(notes) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::ModVersion> {
    std::size_t operator()(const qw::ModVersion& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.version);
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.files);
        qw::HashField(seed, record.requirements);
        qw::HashField(seed, record.notes);
        return seed;
    }
};
