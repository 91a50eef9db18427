/*
 * Checks the mods a save names, and those a place needs, against the load plan and the website
 * catalogue, and returns a row for those that need the player's attention. Both checks turn a name
 * into a key, drop repeats of that key, look the key up among the planned mods and ask the
 * catalogue what could be installed. The look-up tables hold pointers into the plan's and the
 * catalogue's lists, so both lists must stay alive and unchanged during a call; the returned rows
 * own copies of their texts.
 */
#include "mods/install/topics/ModCheck.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mods/install/topics/ModUpdates.h"
#include "mods/records/ModRequirement.h"
#include "mods/site/catalogue/ModMerge.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// The first planned mod of each name key, in load order.
std::unordered_map<std::string, const PlannedMod*> InstalledByKey(const PlanResult& plan) {
    std::unordered_map<std::string, const PlannedMod*> by_key;
    // Room for three keys per mod saves rehashing; it is a starting size, not a limit.
    by_key.reserve(plan.mods->size() * 3);
    for (const PlannedMod& planned : *plan.mods) {
        for (const std::string& key : planned.mod.Keys()) {
            // emplace leaves an existing entry alone, which is what lets the earlier mod win a
            // shared key; an assignment would let the last one win. The pointer refers into the
            // plan's list.
            by_key.emplace(key, &planned);
        }
    }
    return by_key;
}

// The catalogue mods of each name key, in catalogue order, made on first use.
class CatalogueKeys {
public:
    // Keeps a reference, so the list passed in must outlive this object.
    explicit CatalogueKeys(const RecordList<BrowsedMod>& known) : known_(known) {}

    const std::vector<const BrowsedMod*>& Of(const std::string& key) {
        if (!made_) {
            // The flag, not an empty map, says that the index was made, so an empty catalogue is
            // not walked again at each look-up.
            made_ = true;
            for (const BrowsedMod& mod : *known_) {
                for (const std::string& one : ModCheck::KeysOf(mod)) {
                    by_key_[one].push_back(&mod);
                }
            }
        }
        const auto found = by_key_.find(key);
        return found == by_key_.end() ? none_ : found->second;
    }

private:
    const RecordList<BrowsedMod>& known_;
    bool made_ = false;
    std::unordered_map<std::string, std::vector<const BrowsedMod*>> by_key_;
    // Returned by reference for a key without mods, so it has to live as long as the object does.
    const std::vector<const BrowsedMod*> none_;
};

const PlannedMod* Find(const std::unordered_map<std::string, const PlannedMod*>& by_key, const std::string& key) {
    const auto found = by_key.find(key);
    return found == by_key.end() ? nullptr : found->second;
}

}  // namespace

RecordList<CheckRow> ModCheck::Compare(const RecordList<SavedMod>& saved, const PlanResult& plan,
                                       const RecordList<BrowsedMod>& known) {
    const auto installed = InstalledByKey(plan);
    CatalogueKeys catalogue(known);
    std::unordered_set<std::string> seen;
    std::vector<CheckRow> main;
    std::vector<CheckRow> versions;
    for (const SavedMod& mod : *saved) {
        std::string key = ModRequirement::KeyOf(mod.name);
        // The first spelling wins: a later entry with the same key is dropped even when it gives
        // another version.
        if (!seen.insert(key).second) {
            continue;
        }
        const PlannedMod* planned = Find(installed, key);
        if (planned == nullptr) {
            // The catalogue is asked only for a mod that is not planned, so a save whose mods are
            // all in the plan never builds the index.
            const std::vector<const BrowsedMod*>& offered = catalogue.Of(key);
            if (offered.empty()) {
                main.push_back({std::string(Unknown), mod.name, mod.name, mod.version, "", ""});
            } else {
                const BrowsedMod& site = *offered.front();
                main.push_back({std::string(site.ByHand() ? ByHand : Install), mod.name, site.name, mod.version,
                                site.install.version, site.id});
            }
        } else if (!planned->on) {
            // Being off is tested before the versions, so a mod that is both off and at another
            // version gives one "off" row.
            main.push_back({std::string(Off), mod.name, TitleOf(planned->mod), mod.version, planned->mod.version,
                            planned->mod.name});
        } else if (Named(mod.version) && Named(planned->mod.version) &&
                   !TextHelpers::EqualsIgnoreCase(mod.version, planned->mod.version)) {
            // The versions are compared as texts: a saved "1.0" against an installed "1.0.0" gives
            // a row, "1.0b" against "1.0B" does not.
            versions.push_back({std::string(OtherVersion), mod.name, TitleOf(planned->mod), mod.version,
                                planned->mod.version, planned->mod.name});
        }
    }
    // Version differences alone report nothing: one mod at another version and no other finding
    // gives an empty list.
    if (main.empty()) {
        return EmptyRecordList<CheckRow>();
    }
    for (CheckRow& row : versions) {
        main.push_back(std::move(row));
    }
    return MakeRecordList(std::move(main));
}

RecordList<NeedRow> ModCheck::Needs(const RecordList<NeededMod>& needed, const PlanResult& plan,
                                    const RecordList<BrowsedMod>& known) {
    const auto installed = InstalledByKey(plan);
    CatalogueKeys catalogue(known);
    std::unordered_set<std::string> seen;
    std::vector<NeedRow> rows;
    for (const NeededMod& mod : *needed) {
        std::string key = ModRequirement::KeyOf(mod.name);
        if (!seen.insert(key).second) {
            continue;
        }
        const PlannedMod* planned = Find(installed, key);
        // Asked even for a planned mod, since an installed copy at the wrong version needs an
        // offer as well.
        const std::vector<const BrowsedMod*>& matches = catalogue.Of(key);
        const bool names_version = Named(mod.version);
        const BrowsedMod* offered = nullptr;
        for (const BrowsedMod* one : matches) {
            if (!names_version || Installs(*one, mod.version)) {
                offered = one;
                break;
            }
        }
        // `shown` only lends its name and version to the row. When the catalogue knows the mod but
        // not the needed version, `offered` stays null and the kind becomes "author".
        const BrowsedMod* shown = offered != nullptr ? offered : (matches.empty() ? nullptr : matches.front());
        const std::string& title = planned != nullptr ? TitleOf(planned->mod)
                                   : shown != nullptr ? shown->name
                                                      : mod.name;
        const std::string have = planned != nullptr ? planned->mod.version : std::string();
        const std::string want = names_version ? mod.version : shown != nullptr ? shown->install.version : "";
        // A named version must match as text, not be reached: with 1.3 installed, a need of 1.2 is
        // due. A need that names no version is met by any planned copy unless `differs` is set.
        const bool due = planned == nullptr || (names_version && !TextHelpers::EqualsIgnoreCase(mod.version, have)) ||
                         mod.differs;
        if (!due) {
            // `planned` cannot be null here, as a null one makes the need due. A mod that is off
            // and also at the wrong version does not come this way; it gets one of the kinds
            // below.
            if (!planned->on) {
                rows.push_back({std::string(Off), mod.name, title, have, want, planned->mod.name, planned->mod.name});
            }
            continue;
        }
        std::string_view kind;
        if (offered == nullptr) {
            kind = Author;
        } else if (offered->ByHand()) {
            kind = ByHand;
        } else if (planned == nullptr || mod.differs) {
            // A copy that differs is installed again whatever its number, since the versions may
            // well be equal.
            kind = Install;
        } else if (!Named(have)) {
            kind = Update;
        } else {
            // Both versions are named by now. With 1.3 installed and 1.2 needed the comparison is
            // positive and gives "change"; with 1.1 installed it gives "update", as do texts that
            // differ but compare equal.
            const std::vector<std::int32_t> have_numbers = ModMerge::VersionNumbers(have);
            const std::vector<std::int32_t> wanted_numbers = ModMerge::VersionNumbers(mod.version);
            kind = ModMerge::VersionComparer::Instance.Compare(have_numbers, wanted_numbers) > 0 ? Change : Update;
        }
        rows.push_back({std::string(kind), mod.name, title, have, want, offered != nullptr ? offered->id : "",
                        planned != nullptr ? planned->mod.name : ""});
    }
    return MakeRecordList(std::move(rows));
}

const std::string& ModCheck::TitleOf(const InstalledMod& mod) {
    return mod.Title();
}

bool ModCheck::Installs(const BrowsedMod& mod, std::string_view version) {
    if (TextHelpers::EqualsIgnoreCase(mod.install.version, version)) {
        return true;
    }
    for (const std::string& download : *mod.downloads) {
        if (TextHelpers::EqualsIgnoreCase(download, version)) {
            return true;
        }
    }
    return false;
}

bool ModCheck::Named(std::string_view version) {
    return !version.empty() && version != "?";
}

std::set<std::string> ModCheck::KeysOf(const BrowsedMod& mod) {
    // Uses the keys that ModUpdates::Named searches by, so both look-ups agree on which names mean
    // a mod.
    return ModUpdates::KeysOf(mod);
}

}  // namespace qw
