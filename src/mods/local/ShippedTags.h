#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mods/local/PatchFolder.h"

namespace qw {

// The tags the library carries for mods that the website gives none, from the text "ShippedTags.txt"
// built into the library: lines of mod name, "=" and tag.
class ShippedTags {
public:
    static constexpr std::string_view Resource = "ShippedTags.txt";

    // Mod name (compared ignoring case) to tag text.
    using Map = std::map<std::string, std::string, PatchFolder::NameLess>;

    // The shipped table, read once per process on first use, from any thread.
    static const Map& Tags();
    // The shipped tag of a mod name, or none.
    static std::optional<std::string> Of(std::string_view name);

    static Map Parse(std::string_view text);
    // The table of the built-in text; empty, with a log line, when the library holds none.
    static Map Load();

private:
    // The bytes of a text built into the library, or none.
    static std::optional<std::string_view> BuiltIn(std::string_view name);
};

}  // namespace qw
