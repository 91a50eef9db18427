#include "runtime/WebAddress.h"

namespace qw {

std::string WebAddress::EscapeSegment(std::string_view segment) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(segment.size());
    for (const char c : segment) {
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

void WebAddress::Compose() {
    text_.clear();
    text_.append(scheme_).append("://").append(host_);
    if (explicit_port_ && DefaultPortOf(scheme_) != port_) {
        text_.append(":").append(std::to_string(port_));
    }
    text_.append(path_).append(query_);
}

}  // namespace qw
