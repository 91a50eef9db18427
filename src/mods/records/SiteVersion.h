#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "mods/records/DateTimeOffset.h"
#include "mods/records/ModRequirement.h"
#include "mods/records/RecordLists.h"
#include "mods/records/SitePackage.h"
#include "mods/records/VersionNotes.h"

namespace qw {

// One listed version of a website mod, read for one platform. Immutable; read from any thread. A copy
// with changes is a copy with fields assigned (see With).
struct SiteVersion {
    // As listed.
    std::string version;
    // Markdown as listed.
    std::string changelog;
    DateTimeOffset uploaded_at;
    // The package for the platform the list was read for; none when the version has none for it.
    std::optional<SitePackage> package;
    // The package's files, path (exactly as listed) to lower-case SHA-256; empty without a package.
    RecordMap files = EmptyRecordMap();
    // "requires" is a keyword, hence the longer name.
    RecordList<ModRequirement> requirements = EmptyRecordList<ModRequirement>();
    VersionNotes notes;

    bool operator==(const SiteVersion&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "SiteVersion { Version = " + version + ", Changelog = " + changelog +
               ", UploadedAt = " + uploaded_at.ToString() + ", Package = " + Of(package) +
               ", Files = " + Of(files) + ", Requires = " + Of(requirements) +
               ", Notes = " + notes.ToString() + " }";
    }

    // A copy with `change` applied to it.
    template <class Change>
    SiteVersion With(Change change) const {
        SiteVersion copy = *this;
        change(copy);
        return copy;
    }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteVersion> {
    std::size_t operator()(const qw::SiteVersion& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.version);
        qw::HashField(seed, record.changelog);
        qw::HashField(seed, record.uploaded_at);
        qw::HashField(seed, record.package);
        qw::HashField(seed, record.files);
        qw::HashField(seed, record.requirements);
        qw::HashField(seed, record.notes);
        return seed;
    }
};
