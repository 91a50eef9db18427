#include "mods/local/ReleaseVersion.h"

#include <array>

namespace qw {

std::string ReleaseVersion::Value::ToString() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
           std::to_string(revision);
}

std::optional<ReleaseVersion::Value> ReleaseVersion::Parse(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    std::array<int32_t, MaxParts> parts{};
    size_t count = 0;
    size_t start = 0;
    while (true) {
        size_t dot = text->find('.', start);
        std::string_view part = text->substr(start, dot == std::string_view::npos ? text->npos : dot - start);
        // Nine digits always fit a 32-bit integer; a tenth might not.
        if (count == MaxParts || part.empty() || part.size() > 9) {
            return std::nullopt;
        }
        int32_t number = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            number = number * 10 + (c - '0');
        }
        parts[count++] = number;
        if (dot == std::string_view::npos) {
            break;
        }
        // After a trailing dot this is the end of the text, so the next part is empty and "1." is
        // refused.
        start = dot + 1;
    }
    return Value{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace qw
