/*
 * Parses and resolves addresses with libcurl's URL API. Parse and Resolve load a CURLU handle, and
 * WebAddressParts::Of reads the parts back out, lowers the case of scheme and host, settles the
 * port and has Compose write the canonical text. A failure at any of these steps gives none
 * instead of a partly filled address.
 */
#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "runtime/WebAddress.h"

namespace qw {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

// Gives none when curl has no such part. The string curl allocates is copied and then freed with
// curl_free, so callers never own curl memory.
std::optional<std::string> PartOf(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string copy = text;
    curl_free(text);
    return copy;
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Any scheme parses; characters that need it (blanks, bytes past ASCII) are escaped on the way in.
constexpr unsigned SetFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;

}  // namespace

class WebAddressParts {
public:
    static std::optional<WebAddress> Of(CURLU* url);
};

std::optional<WebAddress> WebAddress::Parse(std::string_view text) {
    Url url(curl_url());
    // curl takes a C string, so an embedded NUL would silently cut the address short; such text is
    // refused.
    if (!url || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), SetFlags) != CURLUE_OK) {
        return std::nullopt;
    }
    return WebAddressParts::Of(url.get());
}

std::optional<WebAddress> WebAddress::Resolve(const WebAddress& base, std::string_view reference) {
    if (reference.empty()) {
        return base;
    }
    Url url(curl_url());
    if (!url || reference.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // The base must be set first: curl resolves a relative URL against the one its handle already
    // holds, while an absolute one replaces it.
    if (curl_url_set(url.get(), CURLUPART_URL, base.Text().c_str(), SetFlags) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(reference).c_str(), SetFlags) != CURLUE_OK) {
        return std::nullopt;
    }
    return WebAddressParts::Of(url.get());
}

std::optional<WebAddress> WebAddressParts::Of(CURLU* url) {
    auto scheme = PartOf(url, CURLUPART_SCHEME);
    auto host = PartOf(url, CURLUPART_HOST);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    WebAddress address;
    address.scheme_ = AsciiLower(*scheme);
    address.host_ = AsciiLower(*host);
    // Without CURLU_DEFAULT_PORT curl reports a port only when the address names one, which is
    // what explicit_port_ records.
    if (auto port = PartOf(url, CURLUPART_PORT)) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
        // The whole string must be a number that fits 16 bits; 65536 gives none.
        if (error != std::errc() || end != port->data() + port->size() || value > 65535) {
            return std::nullopt;
        }
        address.port_ = static_cast<std::uint16_t>(value);
        address.explicit_port_ = true;
    } else {
        address.port_ = WebAddress::DefaultPortOf(address.scheme_).value_or(0);
    }
    address.path_ = PartOf(url, CURLUPART_PATH).value_or("/");
    if (address.path_.empty()) {
        address.path_ = "/";
    }
    if (auto query = PartOf(url, CURLUPART_QUERY)) {
        // curl returns the query without its "?", which query_ is meant to include.
        address.query_ = "?" + *query;
    }
    address.Compose();
    return address;
}

}  // namespace qw
