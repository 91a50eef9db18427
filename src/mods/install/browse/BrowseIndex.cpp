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
    return keys_.emplace(std::string(text), ModRequirement::KeyOf(text)).first->second;
}

BrowseIndex::BrowseIndex(RecordList<BrowsedMod> known, PlanResult plan, std::string_view framework_version,
                         KeyMemo* memo)
    : memo_(memo != nullptr ? memo : &own_memo_),
      known_(std::move(known)),
      plan_(std::move(plan)),
      views_(*plan_.mods, framework_version) {
    const std::vector<BrowsedMod>& mods = *known_;
    keys_.reserve(mods.size() * 2);
    key_at_.reserve(mods.size() + 1);
    by_key_.reserve(mods.size() * 2);
    by_id_.reserve(mods.size());
    for (Position at = 0; at < mods.size(); ++at) {
        const BrowsedMod& mod = mods[at];
        key_at_.push_back(static_cast<std::uint32_t>(keys_.size()));
        std::string folder = KeyOf(mod.folder);
        std::string slug = KeyOf(ModKeys::SlugOf(mod.id));
        if (slug < folder) {
            std::swap(slug, folder);
        }
        const bool same = folder == slug;
        keys_.push_back(std::move(folder));
        if (!same) {
            keys_.push_back(std::move(slug));
        }
        for (std::size_t k = key_at_.back(); k < keys_.size(); ++k) {
            by_key_[keys_[k]].push_back(at);
        }
        by_id_.try_emplace(mod.id, at);
    }
    key_at_.push_back(static_cast<std::uint32_t>(keys_.size()));

    const std::vector<PlannedMod>& planned = *plan_.mods;
    planned_keys_.reserve(planned.size());
    conflict_keys_.resize(planned.size());
    for (std::size_t at = 0; at < planned.size(); ++at) {
        const InstalledMod& mod = planned[at].mod;
        planned_keys_.push_back(mod.Keys());
        if (mod.known) {
            planned_by_id_.try_emplace(mod.known->id, at);
        }
        if (mod.notes) {
            for (const SiteConflict& conflict : *mod.notes->conflicts) {
                conflict_keys_[at].push_back(KeyOf(conflict.slug));
            }
            if (!conflict_keys_[at].empty()) {
                declaring_.push_back(at);
            }
        }
    }
}

std::span<const std::string> BrowseIndex::KeysAt(Position at) const {
    return std::span<const std::string>(keys_.data() + key_at_[at], key_at_[at + 1] - key_at_[at]);
}

BrowseIndex::Position BrowseIndex::PositionOfId(std::string_view id) const {
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? None : found->second;
}

BrowseIndex::Position BrowseIndex::PositionOf(const BrowsedMod& mod) const {
    const auto found = by_id_.find(mod.id);
    if (found != by_id_.end() && (&(*known_)[found->second] == &mod || (*known_)[found->second] == mod)) {
        return found->second;
    }
    return None;
}

BrowseIndex::Position BrowseIndex::FirstWithKey(const std::string& key, const BrowsedMod* other) const {
    const auto found = by_key_.find(key);
    if (found == by_key_.end()) {
        return None;
    }
    for (Position at : found->second) {
        const BrowsedMod& mod = (*known_)[at];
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
