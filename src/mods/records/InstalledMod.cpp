/*
 * Works out an installed mod's title, lookup keys and text form, drawing on the matched website
 * record when there is one.
 */
#include "mods/records/InstalledMod.h"

namespace qw {

const std::string& InstalledMod::Title() const {
    return known && !known->name.empty() ? known->name : name;
}

std::set<std::string> InstalledMod::Keys() const {
    std::set<std::string> keys{ModRequirement::KeyOf(name)};
    if (known) {
        keys.insert(ModRequirement::KeyOf(known->folder));
        const std::size_t colon = known->id.find(':');
        // Only an id with a colon adds a key, made from what follows the first one: "site:abc"
        // adds the key of "abc".
        if (colon != std::string::npos) {
            keys.insert(ModRequirement::KeyOf(std::string_view(known->id).substr(colon + 1)));
        }
    }
    return keys;
}

std::string InstalledMod::ToString() const {
    using record_text::Of;
    std::string key_text = "[";
    for (const std::string& key : Keys()) {
        // The text starts as a single bracket, so anything longer already holds a key and needs a
        // comma.
        key_text += (key_text.size() > 1 ? ", " : "") + key;
    }
    key_text += "]";
    return "InstalledMod { Name = " + name + ", Known = " + Of(known) + ", Version = " + version +
           ", Requires = " + Of(requirements) + ", Notes = " + Of(notes) + ", Update = " + Of(update) +
           ", Place = " + std::string(Place()) + ", Title = " + Title() + ", Keys = " + key_text + " }";
}

}  // namespace qw
