#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "mods/records/RecordLists.h"
#include "mods/records/SiteMeta.h"
#include "mods/records/SiteThumbnail.h"
#include "mods/records/SiteVersion.h"

namespace qw {

// One mod of the website's list, read for one platform. Immutable; read from any thread. A copy with
// changes (a mod pinned to one version) is a copy with fields assigned (see With).
struct SiteMod {
    // The mod's identifier on the website, as listed; may be empty.
    std::string slug;
    std::string name;
    std::string summary;
    std::string author;
    // The address of the mod's page, as listed.
    std::string page;
    // Never empty, newest upload first.
    RecordList<SiteVersion> versions = EmptyRecordList<SiteVersion>();
    std::optional<SiteThumbnail> thumbnail;
    // "Framework", "Title", "Regular" or "Data"; empty when the list gives none that parses.
    std::string tag;
    SiteMeta meta;

    bool operator==(const SiteMod&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "SiteMod { Slug = " + slug + ", Name = " + name + ", Summary = " + summary +
               ", Author = " + author + ", Page = " + page + ", Versions = " + Of(versions) +
               ", Thumbnail = " + Of(thumbnail) + ", Tag = " + tag + ", Meta = " + meta.ToString() + " }";
    }

    // A copy with `change` applied to it.
    template <class Change>
    SiteMod With(Change change) const {
        SiteMod copy = *this;
        change(copy);
        return copy;
    }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteMod> {
    std::size_t operator()(const qw::SiteMod& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.slug);
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.summary);
        qw::HashField(seed, record.author);
        qw::HashField(seed, record.page);
        qw::HashField(seed, record.versions);
        qw::HashField(seed, record.thumbnail);
        qw::HashField(seed, record.tag);
        qw::HashField(seed, record.meta);
        return seed;
    }
};
