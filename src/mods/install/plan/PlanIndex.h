#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mods/records/InstalledMod.h"

namespace qw {

// The name keys of one list of installed mods, so that providers, hint targets and conflict partners are
// found by key instead of by scanning every mod for every pair, and the tag groups' follows held by
// position in the list. The list must outlive the index. Used on the thread that made it (the script
// thread); it shares nothing but the circle log.
class PlanIndex {
public:
    using Position = std::uint32_t;
    static constexpr Position None = std::numeric_limits<Position>::max();

    // `mods` in list order; `groups[i]` is the tag group of `mods[i]`, any number naming a group.
    PlanIndex(std::vector<const InstalledMod*> mods, std::vector<std::uint32_t> groups);

    std::size_t Size() const { return mods_.size(); }
    const InstalledMod& Mod(Position at) const { return *mods_[at]; }
    std::uint32_t Group(Position at) const { return groups_[at]; }

    // The positions, ascending, of the mods whose keys hold `key`.
    std::span<const Position> Named(std::string_view key) const;
    bool HasKey(Position at, std::string_view key) const;
    // Whether a slug of `slug_keys` names the mod at `at`.
    bool NamedBy(const std::vector<std::string>& slug_keys, Position at) const;

    // The name keys of the mod's requirements, in requirement order.
    const std::vector<std::string>& RequirementKeys(Position at) const { return facts_[at].requirements; }
    // The name keys of the slugs of its LoadAfter, LoadBefore and conflicts, in list order.
    const std::vector<std::string>& AfterKeys(Position at) const { return facts_[at].after; }
    const std::vector<std::string>& BeforeKeys(Position at) const { return facts_[at].before; }
    const std::vector<std::string>& ConflictKeys(Position at) const { return facts_[at].conflicts; }

    // Works out what each member of one tag group must load after (`members`: the group's positions,
    // ascending); logs a circle of hints once per process.
    void FollowGroup(std::span<const Position> members);
    // What FollowGroup gave: the positions, ascending, of the group's mods that the mod needs, and of
    // those its kept hints put before it.
    const std::vector<Position>& Needs(Position at) const { return needs_[at]; }
    const std::vector<Position>& Hinted(Position at) const { return hinted_[at]; }
    bool IsHinted(Position of, Position other) const;
    // The union of Needs and Hinted: what the mod must load after.
    std::vector<Position> After(Position at) const;

    // The positions of the mods that a conflict of either side pairs with the mod at `at`, ascending.
    std::vector<Position> ConflictPartners(Position at);

private:
    struct Facts {
        std::vector<std::string> keys;
        std::vector<std::string> requirements;
        std::vector<std::string> after;
        std::vector<std::string> before;
        std::vector<std::string> conflicts;
    };

    std::vector<const InstalledMod*> mods_;
    std::vector<std::uint32_t> groups_;
    std::vector<Facts> facts_;
    // Every (key, position) of the list, sorted, held as two aligned lists.
    std::vector<std::string> keys_;
    std::vector<Position> positions_;
    std::vector<std::vector<Position>> needs_;
    std::vector<std::vector<Position>> hinted_;
    // Who declares a conflict naming each mod; made on first use.
    std::vector<std::vector<Position>> conflicted_by_;
    bool conflicts_indexed_ = false;
};

}  // namespace qw
