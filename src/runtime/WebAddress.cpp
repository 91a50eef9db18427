/*
 * Does the address work that needs no platform parser: escaping a segment, knowing default ports
 * and writing the canonical text. The platform code fills the parts of an address first and calls
 * Compose last, since equality and Text rely on the string built there.
 */
#include "runtime/WebAddress.h"

namespace qw {

// Works byte by byte, so "a/é" becomes "a%2F%C3%A9", two escapes for the one accented letter.
std::string WebAddress::EscapeSegment(std::string_view segment) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(segment.size());
    for (const char c : segment) {
        // Where char is signed, a byte past ASCII would be negative and index outside Digits
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                          byte == '~';
        if (kept) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(Digits[byte >> 4]);
            escaped.push_back(Digits[byte & 0x0F]);
        }
    }
    return escaped;
}

std::optional<std::uint16_t> WebAddress::DefaultPortOf(std::string_view scheme) {
    if (scheme == "https") {
        return 443;
    }
    if (scheme == "http") {
        return 80;
    }
    return std::nullopt;
}

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes the hexadecimal digits of every escape in upper case, as the escapes the platforms add differ
// in case (libcurl writes "%c3", WinHTTP "%C3") and the canonical form names one address one way.
void UpperEscapes(std::string& text) {
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        // A "%" without two hexadecimal digits behind it stays as it is.
        if (at + 2 < text.size() && IsHexDigit(text[at + 1]) && IsHexDigit(text[at + 2])) {
            for (std::size_t digit = at + 1; digit <= at + 2; ++digit) {
                if (text[digit] >= 'a' && text[digit] <= 'f') {
                    text[digit] = static_cast<char>(text[digit] - 'a' + 'A');
                }
            }
        }
    }
}

}  // namespace

void WebAddress::Compose() {
    UpperEscapes(path_);
    UpperEscapes(query_);
    text_.clear();
    text_.append(scheme_).append("://").append(host_);
    // For https, a written port 443 is dropped and 8443 is kept, so both spellings of the default
    // compare equal.
    if (explicit_port_ && DefaultPortOf(scheme_) != port_) {
        text_.append(":").append(std::to_string(port_));
    }
    text_.append(path_).append(query_);
}

}  // namespace qw
