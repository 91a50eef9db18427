#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mods/records/RecordLists.h"
#include "mods/records/SiteCategory.h"

namespace qw {

// What browsing can filter by: the website's categories and keywords. Immutable; read from any thread.
struct SiteFilterOptions {
    // In the website's order; every slug non-empty.
    RecordList<SiteCategory> categories = EmptyRecordList<SiteCategory>();
    // In the website's order; none empty.
    RecordList<std::string> keywords = EmptyRecordList<std::string>();

    bool operator==(const SiteFilterOptions&) const = default;
    std::string ToString() const {
        return "SiteFilterOptions { Categories = " + record_text::Of(categories) +
               ", Keywords = " + record_text::Of(keywords) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteFilterOptions> {
    std::size_t operator()(const qw::SiteFilterOptions& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.categories);
        qw::HashField(seed, record.keywords);
        return seed;
    }
};
