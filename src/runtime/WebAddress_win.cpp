/*
 * Parses and resolves addresses on Windows. Split takes text apart by syntax alone, and
 * WebAddressParts::Of has WinHTTP judge scheme, host and port while it escapes the path and query
 * and removes dot segments itself. Resolve splits both the reference and the base's canonical
 * text, combines their parts, joins them again and sends the result through Of, so a resolved
 * address passes the same checks as a parsed one.
 */
#include <windows.h>

#include <winhttp.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/WebAddress.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// A reference taken apart by the generic syntax: scheme ":" "//" authority path "?" query "#" fragment.
struct Reference {
    // An optional part keeps absent apart from empty: "?" alone gives an empty query, which
    // replaces the base's, while no "?" gives none.
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
};

Reference Split(std::string_view text) {
    Reference reference;
    // The fragment goes first, as it may itself hold ":", "/" or "?" that would mislead the
    // searches below.
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
        text = text.substr(0, hash);
    }
    const std::size_t colon = text.find_first_of(":/?");
    // The colon ends a scheme only when it comes before any "/" or "?": "a/b:c" is all path.
    if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
        reference.scheme = std::string(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const std::size_t end = text.find_first_of("/?");
        reference.authority = std::string(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    const std::size_t question = text.find('?');
    reference.path = std::string(text.substr(0, question));
    if (question != std::string_view::npos) {
        reference.query = std::string(text.substr(question + 1));
    }
    return reference;
}

// Moves segments from input to output, and ".." takes the last one back. For "/a/b/../c" the
// output grows to "/a/b", shrinks to "/a" and ends as "/a/c". A ".." with nothing left to remove
// is dropped, so "/../c" gives "/c".
std::string RemoveDotSegments(std::string input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // A closing "/.." leaves "/" behind, so "/a/b/.." gives "/a/" with its slash.
            input = input.size() == 3 ? std::string("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Searching from index 1 keeps a leading slash with its segment and takes at least one
            // byte, so the loop ends.
            const std::size_t next = input.find('/', 1);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

// Replaces what follows the base's last slash: "/a/b" with "c" gives "/a/c".
std::string Merge(const Reference& base, const std::string& path) {
    if (base.authority && base.path.empty()) {
        return std::string("/").append(path);
    }
    const std::size_t last = base.path.rfind('/');
    return last == std::string::npos ? path : base.path.substr(0, last + 1) + path;
}

std::string Joined(const Reference& reference) {
    std::string text;
    if (reference.scheme) {
        text.append(*reference.scheme).append(":");
    }
    if (reference.authority) {
        text.append("//").append(*reference.authority);
    }
    text += reference.path;
    if (reference.query) {
        text.append("?").append(*reference.query);
    }
    return text;
}

// Escapes the bytes that may not stand in a path or query as they are.
std::string EscapeUnsafe(std::string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is not in this list, so existing escapes pass through. Resolve depends on that,
        // because the base's text is already escaped when it comes here again.
        if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}') {
            escaped.push_back('%');
            escaped.push_back(Digits[byte >> 4]);
            escaped.push_back(Digits[byte & 0x0F]);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

class WebAddressParts {
public:
    static std::optional<WebAddress> Of(std::string_view text);
};

std::optional<WebAddress> WebAddressParts::Of(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const Reference reference = Split(text);
    if (!reference.scheme || !reference.authority || reference.authority->empty()) {
        return std::nullopt;
    }
    // WinHTTP judges the scheme, host and port; the path is ours.
    const std::string scheme = AsciiLower(*reference.scheme);
    // WinHTTP sees only the scheme and authority with a bare "/", so it has no say in how the path
    // is written.
    const std::u16string wide =
        TextHelpers::Utf8ToUtf16(std::string(scheme).append("://").append(*reference.authority).append("/"));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks WinHTTP to point into the given string instead of
    // copying, so wide must outlive the reads of parts.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUserNameLength = static_cast<DWORD>(-1);
    parts.dwPasswordLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(reinterpret_cast<LPCWSTR>(wide.c_str()), static_cast<DWORD>(wide.size()), 0,
                         &parts) ||
        parts.dwHostNameLength == 0) {
        return std::nullopt;
    }
    WebAddress address;
    address.scheme_ = scheme;
    address.host_ = AsciiLower(TextHelpers::Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(parts.lpszHostName), parts.dwHostNameLength)));
    if (address.host_.find(':') != std::string::npos && !address.host_.starts_with("[")) {
        address.host_ = std::string("[").append(address.host_).append("]");
    }
    // WinHTTP fills in the scheme's default when no port is written, so whether one was written is
    // worked out from the authority below.
    address.port_ = parts.nPort;
    // User information is skipped first, as "u:p@host" has a colon but no port. The search then
    // starts at a closing bracket, so in "[::1]:8080" only the last colon counts.
    const std::size_t at = reference.authority->rfind('@');
    const std::string hostPort = reference.authority->substr(at == std::string::npos ? 0 : at + 1);
    const std::size_t bracket = hostPort.rfind(']');
    address.explicit_port_ =
        hostPort.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
    const std::string path = RemoveDotSegments(EscapeUnsafe(reference.path));
    address.path_ = path.starts_with("/") ? path : std::string("/").append(path);
    if (reference.query) {
        address.query_ = std::string("?").append(EscapeUnsafe(*reference.query));
    }
    address.Compose();
    return address;
}

std::optional<WebAddress> WebAddress::Parse(std::string_view text) {
    return WebAddressParts::Of(text);
}

std::optional<WebAddress> WebAddress::Resolve(const WebAddress& base, std::string_view text) {
    if (text.empty()) {
        return base;
    }
    const Reference reference = Split(text);
    const Reference from = Split(base.Text());
    Reference target;
    // A reference with its own scheme is absolute and takes nothing from the base.
    if (reference.scheme) {
        target = reference;
        target.path = RemoveDotSegments(reference.path);
    } else {
        target.scheme = from.scheme;
        if (reference.authority) {
            target.authority = reference.authority;
            target.path = RemoveDotSegments(reference.path);
            target.query = reference.query;
        } else {
            target.authority = from.authority;
            // With the base "/a?x=1", "?y=2" gives "/a?y=2", while "#top" splits into nothing and
            // keeps "/a?x=1".
            if (reference.path.empty()) {
                target.path = from.path;
                target.query = reference.query ? reference.query : from.query;
            } else {
                // From the base "/a/b?x=1", "../c" merges to "/a/../c" and comes out as "/c"; the
                // base's query is not carried over.
                target.path = RemoveDotSegments(
                    reference.path.starts_with("/") ? reference.path : Merge(from, reference.path));
                target.query = reference.query;
            }
        }
    }
    return WebAddressParts::Of(Joined(target));
}

}  // namespace qw
