#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/ModRequirement.h"
#include "mods/records/ModVersion.h"
#include "mods/records/RecordLists.h"

namespace qw {

// The installable package of a website mod's newest installable version: what installing the mod
// writes. Immutable; read from any thread.
struct CatalogMod {
    // "site:" and the slug, as the owning BrowsedMod's id.
    std::string key;
    std::string name;
    // The newest installable version's text.
    std::string version;
    // Every file the package installs: path relative to Patch (forward slashes) to lower-case SHA-256.
    RecordMap files = EmptyRecordMap();
    // The older installable versions, newest first.
    RecordList<ModVersion> versions = EmptyRecordList<ModVersion>();
    std::string file_url;
    // True for a ".zip" package, false for one script file.
    bool archive = false;
    std::string tag;
    RecordList<ModRequirement> requirements = EmptyRecordList<ModRequirement>();

    bool operator==(const CatalogMod&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "CatalogMod { Key = " + key + ", Name = " + name + ", Version = " + version +
               ", Files = " + Of(files) + ", Versions = " + Of(versions) + ", FileUrl = " + file_url +
               ", Archive = " + Of(archive) + ", Tag = " + tag + ", Requires = " + Of(requirements) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::CatalogMod> {
    std::size_t operator()(const qw::CatalogMod& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.key);
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.version);
        qw::HashField(seed, record.files);
        qw::HashField(seed, record.versions);
        qw::HashField(seed, record.file_url);
        qw::HashField(seed, record.archive);
        qw::HashField(seed, record.tag);
        qw::HashField(seed, record.requirements);
        return seed;
    }
};
