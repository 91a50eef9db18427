/*
 * Sorts option lines into sections in a single pass, carrying the current section's name from line
 * to line. ModName recognises a header and Indented a continuation; everything else resets the
 * name to Global.
 */
#include "options/OptionGroups.h"

#include "runtime/Pattern.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// At least one character is needed between the brackets, so "[] x" is no header.
const Pattern& ModName() {
    static const Pattern& pattern = *new Pattern(R"(\A\s*\[([^\]]+)\]\s*)");
    return pattern;
}

const Pattern& Indented() {
    static const Pattern& pattern = *new Pattern(R"(\A(\s|->))");
    return pattern;
}

}  // namespace

std::vector<OptionGroups::Section> OptionGroups::Group(const std::vector<std::string>& lines) {
    std::vector<Section> groups;
    groups.push_back({std::string(Global), {}});
    std::string current(Global);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string text;
        // Tested before indentation, so an indented "[Mod]" line still switches groups.
        if (std::optional<PatternMatch> header = ModName().Match(line)) {
            current = std::string(TextHelpers::Trim(header->Group(1)));
            text = line.substr(header->End());
        } else {
            if (!Indented().IsMatch(line)) {
                current = std::string(Global);
            }
            text = line;
        }
        Section* group = nullptr;
        for (Section& candidate : groups) {
            if (candidate.name == current) {
                group = &candidate;
                break;
            }
        }
        if (group == nullptr) {
            group = &groups.emplace_back(Section{current, {}});
        }
        group->items.push_back({static_cast<int32_t>(i), std::move(text)});
    }
    // Global was added first only to secure its leading place.
    if (groups.front().items.empty()) {
        groups.erase(groups.begin());
    }
    return groups;
}

}  // namespace qw
