/*
 * Turns the loosely typed "requires" JSON of a version into requirement records, and names into
 * keys under which different spellings meet. Read skips a bad entry instead of failing, so one
 * faulty element doesn't cost the rest of the list.
 */
#include "mods/records/ModRequirement.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "runtime/TextHelpers.h"

namespace qw {

RecordList<ModRequirement> ModRequirement::Read(const nlohmann::json& owner) {
    if (!owner.is_object()) {
        return EmptyRecordList<ModRequirement>();
    }
    const auto found = owner.find("requires");
    if (found == owner.end() || !found->is_array()) {
        return EmptyRecordList<ModRequirement>();
    }
    std::vector<ModRequirement> requirements;
    for (const nlohmann::json& element : *found) {
        if (!element.is_object()) {
            continue;
        }
        ModRequirement requirement{TextOf(element, "slug"), TextOf(element, "minVersion")};
        // Only the slug is essential: an entry without "minVersion" stays, with an empty version.
        if (!requirement.name.empty()) {
            requirements.push_back(std::move(requirement));
        }
    }
    return MakeRecordList(std::move(requirements));
}

std::string ModRequirement::TextOf(const nlohmann::json& element, std::string_view name) {
    if (!element.is_object()) {
        return {};
    }
    const auto found = element.find(name);
    if (found == element.end() || !found->is_string()) {
        return {};
    }
    return std::string(TextHelpers::Trim(found->get_ref<const std::string&>()));
}

std::string ModRequirement::KeyOf(std::string_view name) {
    // The suffix goes before the separators do, and only once: "My_Mod-2.RB" gives "mymod2",
    // "a.rb.rb" gives "a.rb" and ".rb" alone gives an empty key. The size test also keeps the
    // subtraction below from wrapping.
    if (TextHelpers::Utf16Length(name) > 2 && name.size() >= 3) {
        const std::string_view tail = name.substr(name.size() - 3);
        if (tail[0] == '.' && (tail[1] == 'r' || tail[1] == 'R') && (tail[2] == 'b' || tail[2] == 'B')) {
            name.remove_suffix(3);
        }
    }
    std::string kept;
    kept.reserve(name.size());
    for (const char c : name) {
        if (c != ' ' && c != '-' && c != '_') {
            kept.push_back(c);
        }
    }
    return TextHelpers::ToLower(kept);
}

}  // namespace qw
