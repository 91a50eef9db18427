#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mods/install/plan/PlanResult.h"
#include "mods/install/plan/PlanViews.h"
#include "mods/records/BrowsedMod.h"
#include "mods/records/RecordLists.h"

namespace qw {

// What one browse looks up again and again, made once: each offered mod's name keys (folder and slug)
// with the index from key to mods, the planned mod of each website id, each planned mod's keys and
// conflict keys, and the plan's views for needs. The list and the plan must outlive the index. Used on
// the thread that made it (the script thread).
class BrowseIndex {
public:
    using Position = std::uint32_t;
    static constexpr Position None = std::numeric_limits<Position>::max();

    // ModRequirement::KeyOf of the texts asked so far: the names in a list and in Patch repeat from
    // one browse to the next, so the browses of one list may share one.
    class KeyMemo {
    public:
        const std::string& Of(std::string_view text);
        void Clear() { keys_.clear(); }
        std::size_t Size() const { return keys_.size(); }

    private:
        struct TextHash {
            using is_transparent = void;
            std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
        };
        std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> keys_;
    };

    // What the index finds in the offered mods alone: each mod's keys (folder and slug) with the index
    // from key to mods, and the position of each id. Made once per list; the list must outlive it.
    struct ListKeys {
        // Each offered mod's keys lie in keys[key_at[i], key_at[i + 1]).
        std::vector<std::string> keys;
        std::vector<std::uint32_t> key_at;
        // Key to the offered mods that have it, ascending.
        std::unordered_map<std::string, std::vector<Position>> by_key;
        std::unordered_map<std::string_view, Position> by_id;
    };
    static std::shared_ptr<const ListKeys> KeysOf(const std::vector<BrowsedMod>& known, KeyMemo& memo);

    // `memo`, when given, must outlive the index; else the index keeps its own. `list`, when given, are
    // the keys of `known`.
    BrowseIndex(RecordList<BrowsedMod> known, PlanResult plan, std::string_view framework_version,
                KeyMemo* memo = nullptr, std::shared_ptr<const ListKeys> list = nullptr);
    BrowseIndex(const BrowseIndex&) = delete;
    BrowseIndex& operator=(const BrowseIndex&) = delete;

    const std::vector<BrowsedMod>& Known() const { return *known_; }
    const RecordList<BrowsedMod>& KnownList() const { return known_; }
    const PlanResult& Plan() const { return plan_; }
    std::span<const PlannedMod> Planned() const { return *plan_.mods; }
    const PlanViews& Views() const { return views_; }

    // ModRequirement::KeyOf of `text`, worked out once.
    const std::string& KeyOf(std::string_view text) const { return memo_->Of(text); }
    // The keys of the offered mod at `at`: ModRequirement::KeyOf of its folder and slug, sorted.
    std::span<const std::string> KeysAt(Position at) const;
    // The position of the first offered mod with this id, or None.
    Position PositionOfId(std::string_view id) const;
    // The position of `mod` in the list (record equality), or None.
    Position PositionOf(const BrowsedMod& mod) const;
    // The first offered mod whose keys hold `key`, leaving out any equal to `other` (none: null).
    Position FirstWithKey(const std::string& key, const BrowsedMod* other = nullptr) const;

    // The first planned mod matched to the website mod `id`, or null.
    const PlannedMod* InstalledOf(std::string_view id) const;
    // The website id of the planned mod at `at`, or null when it matches none.
    const std::string* WebsiteIdAt(std::size_t at) const;
    // InstalledMod::Keys of the planned mod at `at`.
    const std::set<std::string>& PlannedKeysAt(std::size_t at) const { return planned_keys_[at]; }
    // The keys of the conflicts the planned mod's notes declare, in their order.
    const std::vector<std::string>& ConflictKeysAt(std::size_t at) const { return conflict_keys_[at]; }
    // The positions, ascending, of the planned mods whose notes declare a conflict.
    const std::vector<std::size_t>& Declaring() const { return declaring_; }

private:
    KeyMemo own_memo_;
    KeyMemo* memo_;
    RecordList<BrowsedMod> known_;
    PlanResult plan_;
    PlanViews views_;
    std::shared_ptr<const ListKeys> list_;
    std::unordered_map<std::string_view, std::size_t> planned_by_id_;
    std::vector<std::set<std::string>> planned_keys_;
    std::vector<std::vector<std::string>> conflict_keys_;
    std::vector<std::size_t> declaring_;
};

}  // namespace qw
