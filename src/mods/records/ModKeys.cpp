/*
 * Gathers a website mod's lookup keys from its folder, its slug and, on request, its name; the set
 * merges equal keys.
 */
#include "mods/records/ModKeys.h"

#include "mods/records/ModRequirement.h"

namespace qw {

std::string_view ModKeys::SlugOf(std::string_view id) {
    const std::size_t colon = id.find(':');
    // An id without a colon counts as the slug itself.
    return colon == std::string_view::npos ? id : id.substr(colon + 1);
}

std::set<std::string> ModKeys::Of(const BrowsedMod& mod, bool with_name) {
    std::set<std::string> keys{ModRequirement::KeyOf(mod.folder), ModRequirement::KeyOf(SlugOf(mod.id))};
    if (with_name) {
        keys.insert(ModRequirement::KeyOf(mod.name));
    }
    return keys;
}

}  // namespace qw
