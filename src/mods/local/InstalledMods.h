#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mods/records/BrowsedMod.h"
#include "mods/records/InstalledMod.h"
#include "mods/records/ModState.h"
#include "mods/records/RecordLists.h"

namespace qw {

// The list of the mods found in the game's Patch folder, each matched to a website mod of the
// catalogue where possible, with its installed version and whether an update is due. Keeps no state;
// runs on the script thread (the file hashes come from ModScan's memo).
class InstalledMods {
public:
    // One InstalledMod per mod name in Patch, in the order of PatchFolder::ModNames.
    static RecordList<InstalledMod> Scan(std::string_view game_folder, const RecordList<BrowsedMod>& known);
    // The InstalledMod of each name, given the states of the known mods by id.
    static RecordList<InstalledMod> Of(const std::vector<std::string>& names, const RecordList<BrowsedMod>& known,
                                       const std::map<std::string, ModState>& states);
    // The website mod a name in Patch belongs to, or null: the first known mod with a version of that
    // name whose recognised version has the name, else the first known mod with a version of that name.
    static const BrowsedMod* Match(std::string_view name, const RecordList<BrowsedMod>& known,
                                   const std::map<std::string, ModState>& states);
    // The InstalledMod of a name, its match (or null) and the match's state (or null).
    // `match` (null for none) is an item of `known`, which the mod then shares rather than copies.
    static InstalledMod Installed(std::string_view name, const BrowsedMod* match, const ModState* state,
                                  const RecordList<BrowsedMod>& known);
    // Whether two names in Patch are the same: equal ignoring case.
    static bool Same(std::string_view one, std::string_view other);
};

}  // namespace qw
