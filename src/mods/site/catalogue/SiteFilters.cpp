/*
 * Requests the website's filter options and turns the JSON answer into category and keyword
 * records. FetchList downloads the bytes, has ReadList prove them readable and hands them back as
 * they came, so stored bytes can go through ReadList again later. ReadList runs Parse inside
 * SiteFeed::Read.
 */
#include "mods/site/catalogue/SiteFilters.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "mods/records/SiteMeta.h"
#include "mods/site/SiteFeed.h"

namespace qw {

const std::string& SiteFilters::Address() {
    static const std::string& address = *new std::string(SiteFeed::Address() + "/filters");
    return address;
}

std::string SiteFilters::FetchList() {
    return FetchList(SiteFeed::Http());
}

std::string SiteFilters::FetchList(const HttpClient& http) {
    std::string bytes = SiteFeed::Fetched(Address(), std::string(What), http);
    // The parsed options are dropped; the call is made for its throw, which stops an unreadable
    // answer from being returned and kept.
    ReadList(bytes);
    return bytes;
}

SiteFilterOptions SiteFilters::ReadList(const std::string& filters) {
    return SiteFeed::Read(filters, std::string(What), [](const std::string& body) { return Parse(body); });
}

SiteFilterOptions SiteFilters::Parse(const std::string& body) {
    const nlohmann::json document = SiteFeed::Json(body);
    std::vector<SiteCategory> categories;
    for (const nlohmann::json* category : SiteMeta::Objects(document, "categories")) {
        SiteCategory made{SiteMeta::Text(*category, "value"), SiteMeta::Text(*category, "name")};
        // An entry whose value reads as empty is skipped, while an empty name does not exclude a
        // category.
        if (!made.slug.empty()) {
            categories.push_back(std::move(made));
        }
    }
    std::vector<std::string> keywords;
    for (const nlohmann::json* keyword : SiteMeta::Objects(document, "keywords")) {
        std::string value = SiteMeta::Text(*keyword, "value");
        if (!value.empty()) {
            keywords.push_back(std::move(value));
        }
    }
    return SiteFilterOptions{MakeRecordList(std::move(categories)), MakeRecordList(std::move(keywords))};
}

}  // namespace qw
