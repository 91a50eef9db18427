#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mods/records/DateTimeOffset.h"
#include "mods/records/SiteFilterOptions.h"
#include "mods/records/SiteMeta.h"
#include "mods/site/browse/BrowseFilters.h"
#include "mods/site/browse/BrowsePicks.h"

namespace qw {

// Which website mods a browse shows, in which order, and the filter rows beside the list with how
// many listed mods each would show. Pure functions over fixed tables; the browse topic calls them on
// the script thread, though any thread may.
class ModBrowse {
public:
    static constexpr std::string_view Updated = "updated";
    static constexpr std::string_view Newest = "newest";
    static constexpr std::string_view Downloads = "downloads";
    static constexpr std::string_view Rating = "rating";
    static constexpr std::string_view Name = "name";
    static constexpr std::array<std::string_view, 5> Orders = {Updated, Newest, Downloads, Rating, Name};

    static constexpr std::array<std::string_view, 3> Games = {"english", "russian", "untranslated"};

    static constexpr std::string_view AnyPlatform = "any";
    static constexpr std::array<std::string_view, 3> PlatformPicks = {"pc", "android", AnyPlatform};

    // The offered keywords shown before the picked ones.
    static constexpr std::size_t MostKeywords = 30;

    // Language tag to English name; tags compare ignoring case.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> LanguageNames = {{
        {"en", "English"},
        {"ja", "Japanese"},
        {"ru", "Russian"},
        {"zh-Hans", "Chinese, simplified"},
        {"zh-Hant", "Chinese, traditional"},
        {"ko", "Korean"},
        {"es", "Spanish"},
        {"pt", "Portuguese"},
        {"fr", "French"},
        {"de", "German"},
        {"it", "Italian"},
        {"pl", "Polish"},
        {"uk", "Ukrainian"},
        {"vi", "Vietnamese"},
        {"id", "Indonesian"},
        {"th", "Thai"},
        {"tr", "Turkish"},
    }};

    // One row to sort: the mod's name and its metadata, or null when it has none.
    struct Item {
        std::string_view name;
        const SiteMeta* meta = nullptr;
    };

    // Negative when the first item sorts first, positive when the second does, 0 for a tie.
    using ItemComparer = std::function<int(const Item& one, const Item& other)>;

    // A value of a meta that an order compares; none counts as absent.
    using Value = std::optional<std::int64_t> (*)(const SiteMeta& meta);

    // The English name of a language tag, or the tag itself when the table lacks it.
    static std::string LanguageName(std::string_view tag);

    // Whether a mod with this metadata (null: none) meets the picks.
    static bool Passes(const SiteMeta* meta, const BrowsePicks& picks);

    // Whether every blank-separated term of `search` occurs in `text`, ignoring case. A search of
    // blanks only matches every text.
    static bool Matches(std::string_view text, std::string_view search);

    // The comparer of one order text (ordinal); an unknown text orders by name alone. Ties in the
    // order fall back to the names ignoring case, ascending.
    static ItemComparer Comparer(std::string_view order);

    // The sign by which `one` sorts before (negative) or after `other` on a date: the later instant
    // first, a present date before an absent one. Note the argument order.
    static int Latest(const std::optional<DateTimeOffset>& other, const std::optional<DateTimeOffset>& one);

    // The sign by which `one` sorts before (negative) or after `other`: a present meta before a
    // missing one; then, value by value, the larger first and a present value before an absent one.
    static int Either(const SiteMeta* one, const SiteMeta* other, std::span<const Value> values);

    // The four lists of filter rows. `metas` are the metadata of every listed mod (null entries are
    // skipped); `options` the website's filter options, or null.
    static BrowseFilters Filters(std::span<const SiteMeta* const> metas, const SiteFilterOptions* options,
                                 const BrowsePicks& picks);
};

}  // namespace qw
