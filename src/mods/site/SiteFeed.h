#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mods/records/RecordLists.h"
#include "mods/records/SiteMod.h"
#include "mods/records/SitePackage.h"
#include "mods/records/SiteThumbnail.h"
#include "mods/site/HttpClient.h"
#include "mods/site/SiteFeedException.h"
#include "mods/records/SiteFormatException.h"
#include "runtime/Log.h"

namespace qw {

// The common frame of every request to the mod website: where it is, the shared client of the JSON
// answers, one GET with its log line, the capped body reader with its idle timer, and the parse step
// that turns every parse failure into one sentence for the player. Requests run on background threads
// only and block them until the answer is read or has failed.
class SiteFeed {
public:
    static constexpr const char* SiteVariable = "HRG_MODS_SITE";
    static constexpr std::string_view BuiltInSite = "https://mods.quillwork.org";
    static constexpr std::string_view SchemaQuery = "?schema=4";
    static constexpr std::int32_t MaxBytes = 8388608;
    static constexpr std::size_t ChunkBytes = 81920;
    static constexpr std::string_view Unreachable = "The website could not be reached.";
    static constexpr std::string_view Unreadable = "The mod list of the website could not be read.";
    static constexpr std::chrono::milliseconds Timeout{15000};
    static constexpr std::chrono::milliseconds Deadline{60000};
    static constexpr std::size_t MaxDepth = 64;

    // Where the website is, worked out once from HRG_MODS_SITE.
    struct Base {
        // The variable's value unchanged, or the built-in address when it is not set.
        std::string site;
        // False when the variable holds anything but an absolute https address: the website then
        // counts as absent and every request fails as unreachable.
        bool present = true;
    };

    // The base for a value of the variable (none: not set). A value that is no absolute https address
    // is logged here.
    static Base BaseOf(const std::optional<std::string>& variable);

    static const std::string& Site();
    static bool Present();
    // Site() + "/api/mods".
    static const std::string& Address();
    // Address() + SchemaQuery.
    static const std::string& ListAddress();
    // The client of the list, details, collections and filters: timeout 15 s, deadline 60 s.
    static const HttpClient& Http();

    // One GET of `address` through `http`: the body of a 200 answer. Fails with SiteFeedException.
    static std::string Fetched(const std::string& address, const std::string& what, const HttpClient& http);

    // The whole body, or none when it is larger than `maxBytes` (a declared length over the cap is
    // refused before anything is read). Waits at most http's timeout for each chunk; throws
    // HttpException on a failure or a silence that long.
    static std::optional<std::string> ReadBody(HttpClient::Response& response, std::int32_t maxBytes,
                                               const HttpClient& http);

    // The size check, `parse(body)`, and the mapping of its failures (malformed JSON, a value of another
    // kind, a missing key, an unparsable text) to SiteFeedException(Unreadable) with their log line.
    template <class Parse>
    static auto Read(const std::string& body, const std::string& what, Parse parse) -> decltype(parse(body)) {
        if (body.size() > static_cast<std::size_t>(MaxBytes)) {
            LogTooLarge(what);
            throw SiteFeedException(std::string(Unreadable));
        }
        try {
            return parse(body);
        } catch (const nlohmann::json::exception& failure) {
            LogUnreadable(what, failure.what());
        } catch (const SiteFormatException& failure) {
            LogUnreadable(what, failure.what());
        }
        throw SiteFeedException(std::string(Unreadable));
    }

    // `body` as one strict JSON document: UTF-8 without byte-order mark, no comments, no trailing
    // commas, nesting at most MaxDepth deep. Throws nlohmann::json::parse_error or SiteFormatException;
    // nesting past MaxDepth is refused before anything is built.
    static nlohmann::json Json(std::string_view body);

    // The mod list: the body of the GET of ListAddress, proved readable for this platform and handed
    // back unchanged. Fails with SiteFeedException (an unreadable list after its log line).
    static std::string FetchList();
    static std::string FetchList(const HttpClient& http);
    // The mods of a list (cached or fetched) for this platform, or for `platform` ("pc", "android");
    // every parse failure becomes SiteFeedException(Unreadable) after its log line.
    static RecordList<SiteMod> ReadList(const std::string& list);
    static RecordList<SiteMod> ReadList(const std::string& list, const std::string& platform);
    // ReadList(FetchList()).
    static RecordList<SiteMod> Fetch();
    // The description of one mod from its details answer; fails as FetchList does.
    static std::string FetchDescription(const std::string& slug);
    static std::string FetchDescription(const std::string& slug, const HttpClient& http);
    // The "description" of the "mod" of a details answer, as sent; empty when it holds no string.
    static std::string DescriptionOf(const std::string& body);

    // The mods of a list answer in the order of "mods", those without versions left out. Throws
    // nlohmann::json::exception or SiteFormatException for a list that cannot be read.
    static RecordList<SiteMod> Parse(const std::string& body, const std::string& platform);
    // The package of a version object for `platform` (none when it has none) and its files.
    static std::pair<std::optional<SitePackage>, RecordMap> PackageOf(const nlohmann::json& version,
                                                                      const std::string& platform);
    // The thumbnail of a mod object when its address is on the website; otherwise none, logged with
    // `slug` when an address is missing or elsewhere.
    static std::optional<SiteThumbnail> ThumbnailOf(const nlohmann::json& mod, const std::string& slug);
    // The text of a key of an object, untrimmed; empty when missing or no string. Throws
    // SiteFormatException when `element` is no object.
    static std::string Text(const nlohmann::json& element, std::string_view name);
    // The key's value when it is an integer literal within 32 bits, else 0; `element` as for Text.
    static std::int32_t Number(const nlohmann::json& element, std::string_view name);

private:
    struct State;
    static const State& Current();
    static void LogTooLarge(const std::string& what);
    static void LogUnreadable(const std::string& what, const std::string& message);
};

}  // namespace qw
