#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

// The small steps every reader of the website's JSON shares. No state; any thread.
class JsonValues {
public:
    // The value of key `name` of `element`, or null when it has none. Throws SiteFormatException when
    // `element` is no object.
    static const nlohmann::json* Member(const nlohmann::json& element, std::string_view name);
    // Member, throwing SiteFormatException when the key is missing.
    static const nlohmann::json& Required(const nlohmann::json& element, std::string_view name);

    // The value when it is an integer literal (no fraction, no exponent) within the width, else none.
    static std::optional<std::int32_t> Int32Of(const nlohmann::json& value);
    static std::optional<std::int64_t> Int64Of(const nlohmann::json& value);

    // The value's kind in words for failure texts: "an object", "a string", "null", ...
    static std::string KindOf(const nlohmann::json& value);
    // "<what> is <kind>, not <wanted>" as a SiteFormatException.
    [[noreturn]] static void WrongKind(std::string_view what, const nlohmann::json& value,
                                       std::string_view wanted);
};

}  // namespace qw
