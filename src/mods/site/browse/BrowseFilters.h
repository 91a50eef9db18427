/*
 * Groups four lists of filter rows into one value that can be compared, printed and hashed, each
 * of these going through the same four lists.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"
#include "mods/site/browse/BrowseCount.h"

namespace qw {

// The filter rows that stand beside one browse. Immutable; read from any thread.
struct BrowseFilters {
    // Starts as an empty list, as do the others, so a default-made record has no rows.
    RecordList<BrowseCount> categories = EmptyRecordList<BrowseCount>();
    RecordList<BrowseCount> keywords = EmptyRecordList<BrowseCount>();
    RecordList<BrowseCount> languages = EmptyRecordList<BrowseCount>();
    RecordList<BrowseCount> games = EmptyRecordList<BrowseCount>();

    bool operator==(const BrowseFilters&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "BrowseFilters { Categories = " + Of(categories) + ", Keywords = " + Of(keywords) +
               ", Languages = " + Of(languages) + ", Games = " + Of(games) + " }";
    }
};

}  // namespace qw

// Must cover the fields operator== compares, since equal records have to hash alike in unordered
// containers.
template <>
struct std::hash<qw::BrowseFilters> {
    std::size_t operator()(const qw::BrowseFilters& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.categories);
        qw::HashField(seed, record.keywords);
        qw::HashField(seed, record.languages);
        qw::HashField(seed, record.games);
        return seed;
    }
};
