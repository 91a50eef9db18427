#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "mods/records/RecordLists.h"
#include "mods/records/SiteCollection.h"
#include "mods/site/HttpClient.h"

namespace qw {

// The website's collections: their request and the reader of their answer, which the cache file
// collections.json holds byte for byte. No state but the address; FetchList blocks its worker thread,
// ReadList and Parse run on any thread.
class SiteCollections {
public:
    static constexpr std::string_view What = "collections";

    // SiteFeed::Site() + "/api/collections".
    static const std::string& Address();

    // The body of the GET of Address, proved readable and handed back unchanged. Fails with
    // SiteFeedException (an unreadable answer after its log line).
    static std::string FetchList();
    static std::string FetchList(const HttpClient& http);
    // The collections of an answer in its order; every parse failure becomes
    // SiteFeedException(Unreadable) after its log line.
    static RecordList<SiteCollection> ReadList(const std::string& list);

    // The collections of an answer. Throws nlohmann::json::exception or SiteFormatException for an
    // answer that cannot be read.
    static RecordList<SiteCollection> Parse(const std::string& body);
    // The "page" of a collection object in canonical form when it is an absolute address on the
    // website, else "".
    static std::string PageOf(const nlohmann::json& collection);
    // The string of a key of an object, untrimmed; "" when missing or no string. Throws
    // SiteFormatException when `element` is no object.
    static std::string Text(const nlohmann::json& element, std::string_view name);
};

}  // namespace qw
