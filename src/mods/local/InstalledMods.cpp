/*
 * Joins the mod names found in the game folder with the known mods and their detected states,
 * giving one record per name. A scan lists the names, detects the states and passes both on to be
 * joined. Matching goes by version name, and a shared tie-break settles names that several mods
 * have. States are keyed by mod id, so a name reaches its state only through its matched mod.
 */
#include "mods/local/InstalledMods.h"

#include "mods/local/ModScan.h"
#include "mods/local/PatchFolder.h"
#include "mods/records/ModStatus.h"
#include "runtime/Files.h"

namespace qw {

namespace {

using Candidates = std::vector<const BrowsedMod*>;

// Of the known mods that have a version of the name, in catalogue order: the first whose recognised
// version has the name, else the first.
const BrowsedMod* Pick(std::string_view name, const Candidates& candidates,
                       const std::map<std::string, ModState>& states) {
    // If mods A and B both have a version named "Foo" and only B's state has "Foo" installed, B is
    // chosen although A comes first.
    for (const BrowsedMod* candidate : candidates) {
        auto state = states.find(candidate->id);
        if (state != states.end() && state->second.installed &&
            InstalledMods::Same(state->second.installed->name, name)) {
            return candidate;
        }
    }
    return candidates.empty() ? nullptr : candidates.front();
}

// Each version name of the known mods to the mods that have it, in catalogue order.
std::map<std::string, Candidates, PatchFolder::NameLess> CandidatesByName(const RecordList<BrowsedMod>& known) {
    // Holds pointers into the known list, so it must not outlive that list.
    std::map<std::string, Candidates, PatchFolder::NameLess> index;
    if (known == nullptr) {
        return index;
    }
    for (const BrowsedMod& mod : *known) {
        for (const ModVersion& version : *mod.known) {
            Candidates& candidates = index[version.name];
            // Keeps a mod from being entered twice under one name. Looking at the last entry is
            // enough, because all versions of a mod are handled before the next mod.
            if (candidates.empty() || candidates.back() != &mod) {
                candidates.push_back(&mod);
            }
        }
    }
    return index;
}

}  // namespace

bool InstalledMods::Same(std::string_view one, std::string_view other) {
    return PatchFolder::Same(one, other);
}

RecordList<InstalledMod> InstalledMods::Scan(std::string_view game_folder, const RecordList<BrowsedMod>& known) {
    const std::string full = Files::FullPath(game_folder);
    PatchFolder::Listings listings;
    const std::vector<std::string> names = PatchFolder::ModNames(full, &listings);
    // Runs after ModNames, which is given the same listings first.
    const std::map<std::string, ModState> states = ModScan::Detect(known, full, &listings);
    return Of(names, known, states);
}

RecordList<InstalledMod> InstalledMods::Of(const std::vector<std::string>& names, const RecordList<BrowsedMod>& known,
                                           const std::map<std::string, ModState>& states) {
    const auto index = CandidatesByName(known);
    const Candidates none;
    std::vector<InstalledMod> mods;
    mods.reserve(names.size());
    for (const std::string& name : names) {
        auto found = index.find(name);
        // A name that no known mod has still gets a record, with a null match and state.
        const BrowsedMod* match = Pick(name, found == index.end() ? none : found->second, states);
        const ModState* state = nullptr;
        if (match != nullptr) {
            auto its = states.find(match->id);
            state = its == states.end() ? nullptr : &its->second;
        }
        mods.push_back(Installed(name, match, state, known));
    }
    return MakeRecordList(std::move(mods));
}

// Finds the match for a single name by walking the whole list instead of building the index; the
// same tie-break keeps its answer in line with the joined records.
const BrowsedMod* InstalledMods::Match(std::string_view name, const RecordList<BrowsedMod>& known,
                                       const std::map<std::string, ModState>& states) {
    Candidates candidates;
    if (known != nullptr) {
        for (const BrowsedMod& mod : *known) {
            for (const ModVersion& version : *mod.known) {
                if (Same(version.name, name)) {
                    candidates.push_back(&mod);
                    // One matching version is enough; going on could enter the mod twice.
                    break;
                }
            }
        }
    }
    return Pick(name, candidates, states);
}

// A given match must point into known. Both match and state may be null, which leaves the version
// as "?".
InstalledMod InstalledMods::Installed(std::string_view name, const BrowsedMod* match, const ModState* state,
                                      const RecordList<BrowsedMod>& known) {
    InstalledMod mod;
    mod.name = std::string(name);
    mod.version = std::string(1, '?');
    if (match != nullptr) {
        mod.known = SharedRecord<BrowsedMod>(known, match);
    }
    // The detected version is trusted only if it needs no repair and bears this very name.
    // Otherwise the version stays "?", while requirements and notes come from the first known
    // version, if there is one.
    const bool recognised = state != nullptr && state->installed && !state->repair &&
                            Same(state->installed->name, name);
    if (recognised) {
        mod.version = state->installed->version;
        mod.requirements = state->installed->requirements;
        mod.notes = state->installed->notes;
    } else if (match != nullptr && !match->known->empty()) {
        const ModVersion& newest = match->known->front();
        mod.requirements = newest.requirements;
        mod.notes = newest.notes;
    }
    // Set from the status alone, so a mod whose version shows as "?" can still be marked for an
    // update.
    mod.update = state != nullptr && state->status == ModStatus::Update;
    return mod;
}

}  // namespace qw
