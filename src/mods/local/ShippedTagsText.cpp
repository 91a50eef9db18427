// The texts built into the library. "ShippedTags.txt" gives a tag to mods that the website tags none:
// one line of mod name, "=" and tag each, UTF-8 without a byte-order mark, LF after every line.
#include "mods/local/ShippedTags.h"

namespace qw {

namespace {

constexpr std::string_view kShippedTagsTxt = "Multiplayer=Title\n";

}  // namespace

std::optional<std::string_view> ShippedTags::BuiltIn(std::string_view name) {
    if (name == Resource) {
        return kShippedTagsTxt;
    }
    return std::nullopt;
}

}  // namespace qw
