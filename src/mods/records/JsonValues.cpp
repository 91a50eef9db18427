/*
 * Looks up keys and reads integers in parsed JSON. A holder of the wrong kind or a missing
 * required key ends in a SiteFormatException that names the problem, while a number that does not
 * fit gives none and leaves the decision to the caller.
 */
#include "mods/records/JsonValues.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "mods/records/SiteFormatException.h"

namespace qw {

const nlohmann::json* JsonValues::Member(const nlohmann::json& element, std::string_view name) {
    if (!element.is_object()) {
        // This throws, so the search below runs only on an object.
        WrongKind("the holder of \"" + std::string(name) + "\"", element, "an object");
    }
    const auto found = element.find(name);
    // The pointer leads into `element` and is good only while that lives unchanged. A key whose
    // value is JSON null gives a pointer to that value, not nullptr.
    return found == element.end() ? nullptr : &*found;
}

const nlohmann::json& JsonValues::Required(const nlohmann::json& element, std::string_view name) {
    const nlohmann::json* value = Member(element, name);
    if (value == nullptr) {
        throw SiteFormatException("the key \"" + std::string(name) + "\" is missing");
    }
    return *value;
}

std::optional<std::int32_t> JsonValues::Int32Of(const nlohmann::json& value) {
    const std::optional<std::int64_t> wide = Int64Of(value);
    if (!wide || *wide < std::numeric_limits<std::int32_t>::min() ||
        *wide > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*wide);
}

std::optional<std::int64_t> JsonValues::Int64Of(const nlohmann::json& value) {
    // Unsigned values go first because is_number_integer is true for them too, and reading one
    // above the signed maximum as signed would change its value: 9223372036854775808 must give
    // none.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    // Numbers such as 1.0 or 1e3 are held as floating point and end here, as does anything that is
    // no number.
    return std::nullopt;
}

std::string JsonValues::KindOf(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::boolean:
            // Naming the value itself makes the failure text read "... is true, not an object".
            return value.get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return "a number";
        default:
            return "no JSON value";
    }
}

void JsonValues::WrongKind(std::string_view what, const nlohmann::json& value, std::string_view wanted) {
    throw SiteFormatException(std::string(what) + " is " + KindOf(value) + ", not " + std::string(wanted));
}

}  // namespace qw
