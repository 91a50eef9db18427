#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qw {

// Groups option lines under the mod that owns them: a line "[Mod] option" starts (or rejoins) the
// group of that mod, an indented line or one beginning "->" continues the group of the line before,
// and any other line belongs to "Global". Stateless; any thread.
class OptionGroups {
public:
    static constexpr std::string_view Global = "Global";

    struct Item {
        int32_t index = 0;  // the line's place in the input
        std::string text;
        bool operator==(const Item&) const = default;
    };
    struct Section {
        std::string name;
        std::vector<Item> items;
        bool operator==(const Section&) const = default;
    };

    // The groups in order of first appearance, each with its items in input order; "Global" leads
    // and is left out when no line belongs to it.
    static std::vector<Section> Group(const std::vector<std::string>& lines);
};

}  // namespace qw
