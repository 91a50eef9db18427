#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mods/site/HttpClient.h"
#include "mods/site/SiteFeedException.h"
#include "mods/site/SiteFormatException.h"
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
    // commas, nesting at most MaxDepth deep. Throws nlohmann::json::parse_error or SiteFormatException.
    static nlohmann::json Json(std::string_view body);

private:
    struct State;
    static const State& Current();
    static void LogTooLarge(const std::string& what);
    static void LogUnreadable(const std::string& what, const std::string& message);
};

}  // namespace qw
