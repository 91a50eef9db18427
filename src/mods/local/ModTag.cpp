/*
 * Turns free text into one of the known tag spellings, and a tag into its place in the load order;
 * Parse forgives case, Rank does not.
 */
#include "mods/local/ModTag.h"

#include "runtime/TextHelpers.h"

namespace qw {

std::optional<std::string> ModTag::Parse(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    std::string_view word = TextHelpers::Trim(*text);
    for (std::string_view tag : All) {
        if (TextHelpers::EqualsIgnoreCase(word, tag)) {
            return std::string(tag);
        }
    }
    return std::nullopt;
}

int32_t ModTag::Rank(std::string_view tag) {
    // Rank("Title") is 1, but Rank("title") is -1.
    for (size_t i = 0; i < All.size(); ++i) {
        if (All[i] == tag) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace qw
