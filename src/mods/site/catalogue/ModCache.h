#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mods/records/RecordLists.h"
#include "mods/records/SiteCollection.h"
#include "mods/records/SiteFilterOptions.h"
#include "mods/records/SiteMod.h"
#include "mods/site/SiteFeedException.h"
#include "mods/site/SiteVotes.h"
#include "runtime/Log.h"

namespace qw {

// The website's answers kept on disk under Patch/Quillwork/Cache, byte for byte as they came: the mod
// list, the collections, the filters and this install's votes. A missing, unreadable or unparsable file
// counts as no data. Each file is written whole to "<name>.tmp" and moved over the old one; stores of
// one name never overlap. Any thread: the only state is one lock per file name.
class ModCache {
public:
    static constexpr std::string_view Folder = "Patch/Quillwork/Cache";
    static constexpr std::string_view SiteFile = "site.json";
    static constexpr std::string_view CollectionsFile = "collections.json";
    static constexpr std::string_view FiltersFile = "filters.json";
    static constexpr std::string_view VotesFile = "votes.json";

    // The full path of a cache file under `gameFolder`.
    static std::string PathOf(const std::string& gameFolder, std::string_view name);

    // Writes one cache file: true when it now holds `bytes`; false after logging "could not keep <name>
    // in the cache: <message>" for a failure of the file system, which leaves the old file in place.
    static bool Store(const std::string& gameFolder, std::string_view name, std::string_view bytes);
    static bool StoreSite(const std::string& gameFolder, std::string_view list);
    static bool StoreCollections(const std::string& gameFolder, std::string_view list);
    static bool StoreFilters(const std::string& gameFolder, std::string_view filters);
    static bool StoreVotes(const std::string& gameFolder, std::string_view body);

    // The bytes of one cache file; none when it is missing, or after logging "could not read <name> in
    // the cache: <message>" when it cannot be read.
    static std::optional<std::string> ReadFile(const std::string& gameFolder, std::string_view name);

    // `parse` of a cache file's bytes, or none when there is no file or the reader refuses it
    // (SiteFeedException, after its own log line), logged as "<what> in the cache count as none: ...".
    template <class Parse>
    static auto LoadSiteFile(const std::string& gameFolder, std::string_view name, std::string_view what,
                             Parse parse)
        -> std::optional<decltype(parse(std::declval<const std::string&>()))> {
        const std::optional<std::string> bytes = ReadFile(gameFolder, name);
        if (!bytes) {
            return std::nullopt;
        }
        try {
            return parse(*bytes);
        } catch (const SiteFeedException& failure) {
            Log::Write(std::string(what) + " in the cache count as none: " + failure.what());
            return std::nullopt;
        }
    }

    // The cached mod list as read for this platform's package kind.
    static std::optional<RecordList<SiteMod>> LoadSite(const std::string& gameFolder);
    static std::optional<RecordList<SiteCollection>> LoadCollections(const std::string& gameFolder);
    static std::optional<SiteFilterOptions> LoadFilters(const std::string& gameFolder);
    // This install's cached up-votes; none when the file is missing, unreadable or no votes answer
    // (logged "this install's votes in the cache count as none: <message>").
    static std::optional<SiteVotes::VoteMap> LoadVotes(const std::string& gameFolder);
};

}  // namespace qw
