#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mods/records/CatalogMod.h"
#include "mods/records/ModVersion.h"
#include "mods/records/RecordLists.h"
#include "mods/records/SiteMeta.h"
#include "mods/records/SiteThumbnail.h"

namespace qw {

// One website mod as this platform can install it. Immutable; read from any thread.
struct BrowsedMod {
    // The tag of mods installed by hand from their page; the installer refuses them.
    static constexpr std::string_view ByHandTag = "Data";

    // "site:" and the mod's slug; unique in a catalogue.
    std::string id;
    std::string name;
    std::string author;
    std::string page;
    std::string summary;
    // The newest installable version's changelog as plain lines.
    RecordList<std::string> notes = EmptyRecordList<std::string>();
    // Size of the newest installable version's package.
    std::int64_t bytes = 0;
    CatalogMod install;
    // The mod's name in Patch for the newest installable version.
    std::string folder;
    // SHA-256 of the newest installable version's package, as listed.
    std::string package_hash;
    // Every version with a package for this platform, newest first; never empty.
    RecordList<ModVersion> known = EmptyRecordList<ModVersion>();
    std::optional<SiteThumbnail> thumbnail;
    // The mod's tag word, or "".
    std::string tag;
    // The version texts of `known`, in the same order.
    RecordList<std::string> downloads = EmptyRecordList<std::string>();
    // The newest version's text when it has no package for this platform, else "".
    std::string newer_elsewhere;
    SiteMeta meta;

    const std::string& Latest() const { return install.version; }
    bool ByHand() const { return tag == ByHandTag; }

    bool operator==(const BrowsedMod&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "BrowsedMod { Id = " + id + ", Name = " + name + ", Author = " + author + ", Page = " + page +
               ", Summary = " + summary + ", Notes = " + Of(notes) + ", Bytes = " + std::to_string(bytes) +
               ", Install = " + install.ToString() + ", Folder = " + folder + ", PackageHash = " +
               package_hash + ", Known = " + Of(known) + ", Thumbnail = " + Of(thumbnail) + ", Tag = " + tag +
               ", Downloads = " + Of(downloads) + ", NewerElsewhere = " + newer_elsewhere +
               ", Meta = " + meta.ToString() + ", Latest = " + Latest() + ", ByHand = " + Of(ByHand()) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::BrowsedMod> {
    std::size_t operator()(const qw::BrowsedMod& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.id);
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.author);
        qw::HashField(seed, record.page);
        qw::HashField(seed, record.summary);
        qw::HashField(seed, record.notes);
        qw::HashField(seed, record.bytes);
        qw::HashField(seed, record.install);
        qw::HashField(seed, record.folder);
        qw::HashField(seed, record.package_hash);
        qw::HashField(seed, record.known);
        qw::HashField(seed, record.thumbnail);
        qw::HashField(seed, record.tag);
        qw::HashField(seed, record.downloads);
        qw::HashField(seed, record.newer_elsewhere);
        qw::HashField(seed, record.meta);
        return seed;
    }
};
