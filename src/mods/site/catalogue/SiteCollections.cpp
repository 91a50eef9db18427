/*
 * Fetches the website's collections and turns the JSON answer into records. FetchList returns the
 * raw bytes, but only after ReadList has accepted them, so a caller can keep them and read them
 * again later. ReadList runs Parse inside SiteFeed::Read, and Parse drops collections and entries
 * without a slug while a missing or malformed array fails the whole read.
 */
#include "mods/site/catalogue/SiteCollections.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "mods/records/JsonValues.h"
#include "mods/site/SiteDownload.h"
#include "mods/site/SiteFeed.h"
#include "runtime/WebAddress.h"

namespace qw {
namespace {

// Returns a reference, not a copy, so the JSON document must outlive the loop that walks it.
const nlohmann::json& ArrayOf(const nlohmann::json& element, std::string_view name) {
    const nlohmann::json& value = JsonValues::Required(element, name);
    if (!value.is_array()) {
        JsonValues::WrongKind("\"" + std::string(name) + "\"", value, "an array");
    }
    return value;
}

}  // namespace

const std::string& SiteCollections::Address() {
    // Built on the first call and never deleted, so the reference stays valid until the process
    // ends.
    static const std::string& address = *new std::string(SiteFeed::Site() + "/api/collections");
    return address;
}

std::string SiteCollections::FetchList() {
    return FetchList(SiteFeed::Http());
}

std::string SiteCollections::FetchList(const HttpClient& http) {
    std::string bytes = SiteFeed::Fetched(Address(), std::string(What), http);
    // The result is dropped on purpose: the call is there to throw on an answer that cannot be
    // read, before its bytes are returned.
    ReadList(bytes);
    return bytes;
}

RecordList<SiteCollection> SiteCollections::ReadList(const std::string& list) {
    return SiteFeed::Read(list, std::string(What), [](const std::string& body) { return Parse(body); });
}

RecordList<SiteCollection> SiteCollections::Parse(const std::string& body) {
    const nlohmann::json document = SiteFeed::Json(body);
    std::vector<SiteCollection> collections;
    for (const nlohmann::json& collection : ArrayOf(document, "collections")) {
        // The mods come first, so that a malformed "mods" fails the read even where the collection
        // itself would be dropped.
        std::vector<CollectionEntry> entries;
        for (const nlohmann::json& entry : ArrayOf(collection, "mods")) {
            std::string slug = Text(entry, "slug");
            // An entry without a slug is skipped alone; the rest of its collection stays.
            if (slug.empty()) {
                continue;
            }
            // Only a JSON true counts as available. A missing member, null, 1 or "true" all give
            // false, and the kind is tested first because get<bool>() throws on anything but a
            // boolean.
            const nlohmann::json* available = JsonValues::Member(entry, "available");
            entries.push_back(
                CollectionEntry{std::move(slug), Text(entry, "version"),
                                available != nullptr && available->is_boolean() && available->get<bool>()});
        }
        std::string slug = Text(collection, "slug");
        if (slug.empty()) {
            continue;
        }
        // A collection whose entries were all skipped is still kept, with an empty list.
        collections.push_back(SiteCollection{std::move(slug), Text(collection, "name"),
                                             Text(collection, "summary"), Text(collection, "author"),
                                             PageOf(collection), MakeRecordList(std::move(entries))});
    }
    return MakeRecordList(std::move(collections));
}

// An address that does not parse, or that IsSite turns down, becomes an empty text, and the
// collection itself stays. Otherwise the result is the parsed address written out, not the text as
// received.
std::string SiteCollections::PageOf(const nlohmann::json& collection) {
    const std::optional<WebAddress> page = WebAddress::Parse(Text(collection, "page"));
    return page && SiteDownload::IsSite(*page) ? page->Text() : std::string();
}

std::string SiteCollections::Text(const nlohmann::json& element, std::string_view name) {
    return SiteFeed::Text(element, name);
}

}  // namespace qw
