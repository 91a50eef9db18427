#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

// A required mod version as the scripts write it: one to four parts of one to
// nine ASCII digits joined by ".", such as 0.7.0.
// A value: made on one thread, only read once another thread can see it.
class ReleaseVersion {
public:
    static constexpr int MaxParts = 4;

    // The four parts of a version; missing parts are 0.
    struct Value {
        int32_t major = 0;
        int32_t minor = 0;
        int32_t build = 0;
        int32_t revision = 0;

        auto operator<=>(const Value&) const = default;
        std::string ToString() const;
    };

    // The version a text names, or none when it is not 1 to 4 parts of 1 to 9 digits.
    static std::optional<Value> Parse(std::optional<std::string_view> text);
};

}  // namespace qw
