#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/CollectionEntry.h"
#include "mods/records/RecordLists.h"

namespace qw {

// A named set of mods on the website. Immutable; read from any thread.
struct SiteCollection {
    // The collection's identifier on the website; never empty.
    std::string slug;
    // Display name, one-line description and maker; each may be empty.
    std::string name;
    std::string summary;
    std::string author;
    // Its page as a canonical absolute address on the website, or empty.
    std::string page;
    // Its mods in the website's order.
    RecordList<CollectionEntry> mods = EmptyRecordList<CollectionEntry>();

    bool operator==(const SiteCollection&) const = default;
    std::string ToString() const {
        return "SiteCollection { Slug = " + slug + ", Name = " + name + ", Summary = " + summary +
               ", Author = " + author + ", Page = " + page + ", Mods = " + record_text::Of(mods) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteCollection> {
    std::size_t operator()(const qw::SiteCollection& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.slug);
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.summary);
        qw::HashField(seed, record.author);
        qw::HashField(seed, record.page);
        qw::HashField(seed, record.mods);
        return seed;
    }
};
