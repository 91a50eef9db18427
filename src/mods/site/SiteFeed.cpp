/*
 * Settles which website the program talks to and reads its answers. Current works out the address
 * once, from an environment variable or the built-in site, and the accessors all read that one
 * State. Fetched does a plain GET without a key, ReadBody collects a body under a size cap and
 * also serves SiteDownload, and Json parses text after limiting its nesting. Callers get
 * SiteFeedException for an exchange that failed, while Json throws exceptions of other types.
 */
#include "mods/site/SiteFeed.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "runtime/WebAddress.h"

namespace qw {

struct SiteFeed::State {
    Base base;
    std::string address;
    std::string list_address;
    HttpClient http{{Timeout, Deadline}};
};

// Without the variable the built-in site is used. A value that is not an https address does not
// fall back to it: the website then counts as absent, and the value is kept only as the site's
// text.
SiteFeed::Base SiteFeed::BaseOf(const std::optional<std::string>& variable) {
    if (!variable) {
        return {std::string(BuiltInSite), true};
    }
    const auto parsed = WebAddress::Parse(*variable);
    if (!parsed || parsed->Scheme() != "https") {
        // The value itself stays out of the log: an address may carry a name and password.
        Log::Write(std::string(SiteVariable) +
                   " is no absolute https address, so the website counts as absent and only the mods in the "
                   "Patch folder are at hand");
        return {*variable, false};
    }
    return {*variable, true};
}

const SiteFeed::State& SiteFeed::Current() {
    // The lambda runs once, on first use, so the variable is read and a bad one logged a single
    // time. The State is never destroyed, so references from the accessors stay valid to the end.
    static const State& state = *[] {
        const char* variable = std::getenv(SiteVariable);
        auto* made = new State;
        made->base = BaseOf(variable != nullptr ? std::optional<std::string>(variable) : std::nullopt);
        // The parts are joined as they stand, so the site should be given without a slash at its
        // end.
        made->address = made->base.site + "/api/mods";
        made->list_address = made->address + std::string(SchemaQuery);
        return made;
    }();
    return state;
}

const std::string& SiteFeed::Site() {
    return Current().base.site;
}

bool SiteFeed::Present() {
    return Current().base.present;
}

const std::string& SiteFeed::Address() {
    return Current().address;
}

const std::string& SiteFeed::ListAddress() {
    return Current().list_address;
}

const HttpClient& SiteFeed::Http() {
    return Current().http;
}

std::string SiteFeed::Fetched(const std::string& address, const std::string& what, const HttpClient& http) {
    if (!Present()) {
        throw SiteFeedException(std::string(Unreachable));
    }
    const auto parsed = WebAddress::Parse(address);
    if (!parsed) {
        // A malformed address is a mistake of the calling code, so it gets its own exception type
        // and not a text for the player.
        throw std::invalid_argument(address + " is no absolute address.");
    }
    const std::string& path = parsed->Path();
    try {
        HttpClient::Response response = http.Send(HttpClient::Request{
            .method = "GET", .url = address, .bearer = std::nullopt, .json = std::nullopt});
        const int status = response.Status();
        Log::Write("website GET " + path + ": " + std::to_string(status));
        // Redirects are not followed here, unlike in SiteDownload::Fetch: a 301 fails like a 404.
        if (status != 200) {
            throw SiteFeedException(std::string(Unreachable));
        }
        std::optional<std::string> body = ReadBody(response, MaxBytes, http);
        if (!body) {
            LogTooLarge(what);
            throw SiteFeedException(std::string(Unreadable));
        }
        return std::move(*body);
    } catch (const HttpException& failure) {
        Log::Write("website GET " + path + " failed: " + failure.what());
        throw SiteFeedException(std::string(Unreachable));
    }
}

// None means the body is over the cap; an empty body is an empty string. An HttpException from
// Read passes to the caller.
std::optional<std::string> SiteFeed::ReadBody(HttpClient::Response& response, std::int32_t maxBytes,
                                              const HttpClient& http) {
    const std::optional<std::int64_t> declared = response.ContentLength();
    // A declared length over the cap is refused before a byte of the body is read. The header may
    // be absent or too low, so the loop below counts what really comes.
    if (declared && *declared > maxBytes) {
        return std::nullopt;
    }
    std::string body;
    std::vector<char> chunk(ChunkBytes);
    for (;;) {
        // The client's timeout serves as the longest silence allowed between pieces, not as a
        // limit for the whole body.
        const std::size_t count = response.Read(chunk, http.Timeout());
        if (count == 0) {
            return body;
        }
        body.append(chunk.data(), count);
        // Exactly maxBytes still passes; one byte more is refused. Testing after each piece keeps
        // the string at no more than the cap plus one chunk.
        if (body.size() > static_cast<std::size_t>(maxBytes)) {
            return std::nullopt;
        }
    }
}

nlohmann::json SiteFeed::Json(std::string_view body) {
    // The JSON library would skip a byte-order mark without a word, so it has to be refused here.
    if (body.starts_with("\xEF\xBB\xBF")) {
        throw SiteFormatException("the answer begins with a byte-order mark");
    }
    // One pass over the brackets outside strings first, so that a deep answer is refused before any of
    // it is built. For well-formed JSON it counts exactly what the parser would nest.
    std::size_t depth = 0;
    // Brackets inside strings are text and must not count: in ["[[["] the depth reaches only 1.
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // A depth of exactly MaxDepth is accepted; the next opening bracket throws.
            if (++depth > MaxDepth) {
                throw SiteFormatException("the answer is nested more than " + std::to_string(MaxDepth) +
                                          " deep");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    // No callback, exceptions on, comments not allowed. Malformed or empty text throws the
    // library's parse_error, not SiteFormatException, so callers have both to handle.
    return nlohmann::json::parse(body.begin(), body.end(), nullptr, true, false);
}

// Names the feed's own MaxBytes, so it fits only bodies read under that cap.
void SiteFeed::LogTooLarge(const std::string& what) {
    Log::Write("the website's " + what + " is larger than " + std::to_string(MaxBytes) + " bytes");
}

void SiteFeed::LogUnreadable(const std::string& what, const std::string& message) {
    Log::Write("the website's " + what + " could not be read: " + message);
}

}  // namespace qw
