#pragma once

#include <string>
#include <string_view>

#include "mods/records/SiteFilterOptions.h"
#include "mods/site/HttpClient.h"

namespace qw {

// The website's filter options (categories and keywords): their request and the reader of their
// answer, which the cache file filters.json holds byte for byte. No state but the address; FetchList
// blocks its worker thread, ReadList and Parse run on any thread.
class SiteFilters {
public:
    static constexpr std::string_view What = "filters";

    // SiteFeed::Address() + "/filters".
    static const std::string& Address();

    // As SiteCollections::FetchList, for the filters.
    static std::string FetchList();
    static std::string FetchList(const HttpClient& http);
    static SiteFilterOptions ReadList(const std::string& filters);

    // The options of an answer. Throws nlohmann::json::exception or SiteFormatException for an answer
    // that cannot be read (malformed, or its root no object); everything else is lenient.
    static SiteFilterOptions Parse(const std::string& body);
};

}  // namespace qw
