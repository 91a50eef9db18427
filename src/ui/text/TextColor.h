#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace qw {

// The colour of a run of message text: a number or a lower-case name, both
// passed on to the scripts as they are.
// A value: made on one thread, only read once another thread can see it.
struct TextColor {
    std::optional<int32_t> Number;
    std::optional<std::string> Name;

    bool operator==(const TextColor&) const = default;

    std::string ToString() const {
        return "TextColor { Number = " + (Number ? std::to_string(*Number) : std::string()) +
               ", Name = " + Name.value_or("") + " }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const TextColor& color) {
    return out << color.ToString();
}

}  // namespace qw

template <>
struct std::hash<qw::TextColor> {
    std::size_t operator()(const qw::TextColor& color) const noexcept {
        std::size_t h = color.Number ? std::hash<int32_t>{}(*color.Number) : 0x9e37;
        return h * 31 + (color.Name ? std::hash<std::string>{}(*color.Name) : 0x79b9);
    }
};
