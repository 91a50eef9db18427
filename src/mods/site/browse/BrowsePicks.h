#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "mods/records/RecordLists.h"

namespace qw {

// What the player picked to narrow a browse. Within one list the picks are alternatives; across the
// lists all must hold. Immutable; read from any thread.
struct BrowsePicks {
    // Category slugs.
    RecordList<std::string> categories = EmptyRecordList<std::string>();
    RecordList<std::string> keywords = EmptyRecordList<std::string>();
    // Language tags.
    RecordList<std::string> languages = EmptyRecordList<std::string>();
    // Game editions of ModBrowse::Games.
    RecordList<std::string> games = EmptyRecordList<std::string>();
    // "pc", "android" or "any".
    std::string platform;

    bool operator==(const BrowsePicks&) const = default;
    std::string ToString() const {
        using record_text::Of;
        return "BrowsePicks { Categories = " + Of(categories) + ", Keywords = " + Of(keywords) +
               ", Languages = " + Of(languages) + ", Games = " + Of(games) + ", Platform = " + platform +
               " }";
    }

    // No picks in any list, on `platform`.
    static BrowsePicks None(std::string platform) {
        BrowsePicks picks;
        picks.platform = std::move(platform);
        return picks;
    }

    // How many picks differ from a fresh browse on `platform`: every entry of the four lists, and 1
    // more when the platform pick is another.
    std::int32_t CountFor(const std::string& fresh_platform) const {
        const std::size_t entries = categories->size() + keywords->size() + languages->size() + games->size();
        return static_cast<std::int32_t>(entries) + (platform != fresh_platform ? 1 : 0);
    }
};

}  // namespace qw

template <>
struct std::hash<qw::BrowsePicks> {
    std::size_t operator()(const qw::BrowsePicks& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.categories);
        qw::HashField(seed, record.keywords);
        qw::HashField(seed, record.languages);
        qw::HashField(seed, record.games);
        qw::HashField(seed, record.platform);
        return seed;
    }
};
