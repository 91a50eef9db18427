#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

// The four tag groups that divide the load order, in rank order (the order the groups load in).
// A value: made on one thread, only read once another thread can see it.
class ModTag {
public:
    static constexpr std::string_view Framework = "Framework";
    static constexpr std::string_view Title = "Title";
    static constexpr std::string_view Regular = "Regular";
    static constexpr std::string_view Data = "Data";

    static constexpr std::array<std::string_view, 4> All = {Framework, Title, Regular, Data};

    // The canonical tag a text names, ignoring case and surrounding white space, or none.
    static std::optional<std::string> Parse(std::optional<std::string_view> text);

    // The tag's position in All (exact comparison), or -1.
    static int32_t Rank(std::string_view tag);

    // True for the one group that is installed by hand and never by the installer.
    static bool ByHand(std::string_view tag) { return tag == Data; }
};

}  // namespace qw
