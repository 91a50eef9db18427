/*
 * Builds the lookup tables of one browse and answers from them. KeysOf turns the offered mods into
 * name keys with the maps from key and id back to positions; the constructor does the same for the
 * planned mods and their declared conflicts, with each name going through one KeyMemo. The maps by
 * id hold views into the records' own strings, so the records must stay in place while the tables
 * are used.
 */
#include "mods/install/browse/BrowseIndex.h"

#include <algorithm>
#include <utility>

#include "mods/records/ModKeys.h"
#include "mods/records/ModRequirement.h"

namespace qw {

const std::string& BrowseIndex::KeyMemo::Of(std::string_view text) {
    const auto found = keys_.find(text);
    if (found != keys_.end()) {
        return found->second;
    }
    // The reference returned stays good while more texts are added, since an unordered_map never
    // moves its elements when it grows; only Clear ends it.
    return keys_.emplace(std::string(text), ModRequirement::KeyOf(text)).first->second;
}

std::shared_ptr<const BrowseIndex::ListKeys> BrowseIndex::KeysOf(const std::vector<BrowsedMod>& mods,
                                                                  KeyMemo& memo) {
    auto list = std::make_shared<ListKeys>();
    list->keys.reserve(mods.size() * 2);
    list->key_at.reserve(mods.size() + 1);
    list->by_key.reserve(mods.size() * 2);
    list->by_id.reserve(mods.size());
    for (Position at = 0; at < mods.size(); ++at) {
        const BrowsedMod& mod = mods[at];
        // Records where this mod's keys start. With two keys for the first mod and one for the
        // second, key_at ends as 0, 2, 3: the last entry, added after the loop, closes the last
        // mod's range.
        list->key_at.push_back(static_cast<std::uint32_t>(list->keys.size()));
        std::string folder = memo.Of(mod.folder);
        std::string slug = memo.Of(ModKeys::SlugOf(mod.id));
        // Smaller key first, the order a std::set would give, and a folder equal to the slug is
        // kept once, so by_key never lists a position twice under one key.
        if (slug < folder) {
            std::swap(slug, folder);
        }
        const bool same = folder == slug;
        list->keys.push_back(std::move(folder));
        if (!same) {
            list->keys.push_back(std::move(slug));
        }
        for (std::size_t k = list->key_at.back(); k < list->keys.size(); ++k) {
            list->by_key[list->keys[k]].push_back(at);
        }
        // try_emplace keeps the first position when an id repeats.
        list->by_id.try_emplace(mod.id, at);
    }
    list->key_at.push_back(static_cast<std::uint32_t>(list->keys.size()));
    return list;
}

// The members are initialized in the order the class declares them: views_ reads plan_, and list_
// reads known_ and memo_, so those must stay declared ahead of them.
BrowseIndex::BrowseIndex(RecordList<BrowsedMod> known, PlanResult plan, std::string_view framework_version,
                         KeyMemo* memo, std::shared_ptr<const ListKeys> list)
    : memo_(memo != nullptr ? memo : &own_memo_),
      known_(std::move(known)),
      plan_(std::move(plan)),
      views_(*plan_.mods, framework_version),
      list_(list != nullptr ? std::move(list) : KeysOf(*known_, *memo_)) {
    const std::vector<PlannedMod>& planned = *plan_.mods;
    planned_keys_.reserve(planned.size());
    conflict_keys_.resize(planned.size());
    for (std::size_t at = 0; at < planned.size(); ++at) {
        const InstalledMod& mod = planned[at].mod;
        // InstalledMod::Keys, through the memo.
        std::set<std::string> keys{KeyOf(mod.name)};
        if (mod.known) {
            keys.insert(KeyOf(mod.known->folder));
            // The slug is what follows the first colon: "site:abc" adds the key of "abc". An id
            // without a colon adds none.
            const std::size_t colon = mod.known->id.find(':');
            if (colon != std::string::npos) {
                keys.insert(KeyOf(std::string_view(mod.known->id).substr(colon + 1)));
            }
        }
        planned_keys_.push_back(std::move(keys));
        if (mod.known) {
            planned_by_id_.try_emplace(mod.known->id, at);
        }
        if (mod.notes) {
            for (const SiteConflict& conflict : *mod.notes->conflicts) {
                // One key for each conflict, in the notes' order, so that position k here is also
                // position k in the notes' conflicts; BrowseRows::DetailsFor relies on it.
                conflict_keys_[at].push_back(KeyOf(conflict.slug));
            }
            if (!conflict_keys_[at].empty()) {
                declaring_.push_back(at);
            }
        }
    }
}

std::span<const std::string> BrowseIndex::KeysAt(Position at) const {
    const ListKeys& list = *list_;
    return std::span<const std::string>(list.keys.data() + list.key_at[at], list.key_at[at + 1] - list.key_at[at]);
}

BrowseIndex::Position BrowseIndex::PositionOfId(std::string_view id) const {
    const auto found = list_->by_id.find(id);
    return found == list_->by_id.end() ? None : found->second;
}

BrowseIndex::Position BrowseIndex::PositionOf(const BrowsedMod& mod) const {
    const auto found = list_->by_id.find(mod.id);
    // The address is compared first, which spares the full record comparison for a mod taken from
    // this very list. Only the first mod with the id is looked at, so a differing later one with
    // the same id gives None.
    if (found != list_->by_id.end() && (&(*known_)[found->second] == &mod || (*known_)[found->second] == mod)) {
        return found->second;
    }
    return None;
}

BrowseIndex::Position BrowseIndex::FirstWithKey(const std::string& key, const BrowsedMod* other) const {
    const auto found = list_->by_key.find(key);
    if (found == list_->by_key.end()) {
        return None;
    }
    for (Position at : found->second) {
        const BrowsedMod& mod = (*known_)[at];
        // Comparing the ids first keeps the full record comparison for likely matches.
        if (other != nullptr && (&mod == other || (mod.id == other->id && mod == *other))) {
            continue;
        }
        return at;
    }
    return None;
}

const PlannedMod* BrowseIndex::InstalledOf(std::string_view id) const {
    const auto found = planned_by_id_.find(id);
    return found == planned_by_id_.end() ? nullptr : &(*plan_.mods)[found->second];
}

const std::string* BrowseIndex::WebsiteIdAt(std::size_t at) const {
    const InstalledMod& mod = (*plan_.mods)[at].mod;
    return mod.known ? &mod.known->id : nullptr;
}

}  // namespace qw
