#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

// An absolute web address taken apart: scheme, host, port, path and query. Made only by Parse and
// Resolve, so every WebAddress is absolute and has a host. Over libcurl's URL API on POSIX; on Windows
// WinHttpCrackUrl splits it and the relative references are resolved here.
// A value: made on one thread, only read once another thread can see it.
class WebAddress {
public:
    // `text` as an absolute address, or none when it is not one.
    static std::optional<WebAddress> Parse(std::string_view text);
    // `reference` (absolute, or relative to `base`) resolved against `base`, or none when it does not
    // make an address.
    static std::optional<WebAddress> Resolve(const WebAddress& base, std::string_view reference);

    // `segment`'s UTF-8 bytes with everything but ASCII letters, digits, "-", ".", "_" and "~" written
    // as "%" and two upper-case hexadecimal digits ("/" included).
    static std::string EscapeSegment(std::string_view segment);
    // 443 for https, 80 for http, none for any other scheme.
    static std::optional<std::uint16_t> DefaultPortOf(std::string_view scheme);

    // In lower case.
    const std::string& Scheme() const { return scheme_; }
    // In lower case, as written (an IPv6 host keeps its brackets).
    const std::string& Host() const { return host_; }
    // The explicit port, else the scheme's default; 0 when the scheme has none.
    std::uint16_t Port() const { return port_; }
    // The path with the escapes it holds (their digits in upper case), "/" when empty; no query.
    const std::string& Path() const { return path_; }
    // "?" and the query, or empty.
    const std::string& Query() const { return query_; }
    // The path and the query, as a request line names them.
    std::string Target() const { return path_ + query_; }
    // The canonical absolute form: lower-case scheme and host, the default port left out, dot segments
    // resolved, blanks and bytes past ASCII escaped, every escape's digits in upper case, the query kept
    // and the fragment dropped.
    const std::string& Text() const { return text_; }

    bool operator==(const WebAddress& other) const { return text_ == other.text_; }

private:
    // Fills an address from what the platform's parser took apart.
    friend class WebAddressParts;

    WebAddress() = default;
    // Fills text_ from the parts.
    void Compose();

    std::string scheme_;
    std::string host_;
    std::uint16_t port_ = 0;
    bool explicit_port_ = false;
    std::string path_;
    std::string query_;
    std::string text_;
};

}  // namespace qw
