#pragma once

#include <set>
#include <string>
#include <string_view>

#include "mods/records/BrowsedMod.h"

namespace qw {

// The name keys of a website mod: the keys under which names, slugs and folders find it. The browse
// rows match requirements and load hints by folder and slug only; the updates, the needs check and the
// look-up of a mod by name also take its display name. Stateless; any thread.
class ModKeys {
public:
    // The part of a mod id after its first ":", or the whole id when it has none.
    static std::string_view SlugOf(std::string_view id);

    // The keys (ModRequirement::KeyOf) of the mod's folder and slug, and of its name when `with_name`.
    static std::set<std::string> Of(const BrowsedMod& mod, bool with_name);
};

}  // namespace qw
