#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mods/records/InstalledMod.h"

namespace qw {

// The name keys of one list of installed mods, each key made once and held as a number, so that
// providers, hint targets and conflict partners are found by key instead of by scanning every mod for
// every pair; the mods' name order, ranked once; and the tag groups' follows by position in the list.
// The list must outlive the index. Used on the thread that made it (the script thread); it shares
// nothing but the circle log.
class PlanIndex {
public:
    using Position = std::uint32_t;
    using Key = std::uint32_t;
    static constexpr Position None = std::numeric_limits<Position>::max();
    // A slug whose key no mod of the list has.
    static constexpr Key NoMod = std::numeric_limits<Key>::max();

    // One requirement's key, and whether it asks for the library itself.
    struct Needed {
        Key key = NoMod;
        bool framework = false;
    };

    // `mods` in list order; `groups[i]` is the tag group of `mods[i]`, any number naming a group.
    PlanIndex(std::vector<const InstalledMod*> mods, std::vector<std::uint32_t> groups);

    std::size_t Size() const { return mods_.size(); }
    const InstalledMod& Mod(Position at) const { return *mods_[at]; }
    std::uint32_t Group(Position at) const { return groups_[at]; }
    // The place of the mod's name in the name order; equal names (ignoring case) share it. Ranked on
    // first use.
    Position NameRank(Position at);

    // Whether version `have` is older than `wanted`; each version text is read once per index.
    bool Older(std::string_view have, std::string_view wanted) const;
    // The numbers of a version text, read once per index.
    const std::vector<std::int32_t>& NumbersOf(std::string_view version) const;

    // The key of a name, slug or folder, as the mods of the list know it.
    Key KeyOf(std::string_view name) const;
    // The same for a text that is a name key already.
    Key KeyOfKey(const std::string& key) const;
    // The positions, ascending, of the mods that have the key.
    std::span<const Position> Named(Key key) const;
    bool HasKey(Position at, Key key) const;
    // Whether a key of `slugs` is one of the mod's keys.
    bool NamedBy(std::span<const Key> slugs, Position at) const;

    // The keys of the mod's requirements, in requirement order; of a mod outside the list too.
    std::span<const Needed> Requirements(Position at) const { return Span(needed_, facts_[at].requirements); }
    std::vector<Needed> RequirementsOf(const InstalledMod& mod) const;
    // The keys of the slugs of its LoadAfter, LoadBefore and conflicts, in list order.
    std::span<const Key> AfterKeys(Position at) const { return Span(slugs_, facts_[at].after); }
    std::span<const Key> BeforeKeys(Position at) const { return Span(slugs_, facts_[at].before); }
    std::span<const Key> ConflictKeys(Position at) const { return Span(slugs_, facts_[at].conflicts); }

    // Works out what each member of one tag group must load after (`members`: the group's positions,
    // ascending); logs a circle of hints once per process.
    void FollowGroup(std::span<const Position> members);
    // What FollowGroup gave: the positions, ascending, of the group's mods that the mod needs, and of
    // those its kept hints put before it.
    const std::vector<Position>& Needs(Position at) const { return needs_[at]; }
    const std::vector<Position>& Hinted(Position at) const { return hinted_[at]; }
    bool IsHinted(Position of, Position other) const;

    // The positions of the mods that a conflict of either side pairs with the mod at `at`, ascending.
    std::vector<Position> ConflictPartners(Position at);

private:
    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    struct Facts {
        Range keys;
        Range requirements;
        Range after;
        Range before;
        Range conflicts;
    };

    template <class T>
    static std::span<const T> Span(const std::vector<T>& items, Range range) {
        return std::span<const T>(items.data() + range.begin, range.end - range.begin);
    }
    Range SlugKeys(const RecordList<std::string>& slugs);
    // The key of a slug, its text looked up once per index.
    Key SlugKey(std::string_view slug);

    std::vector<const InstalledMod*> mods_;
    std::vector<std::uint32_t> groups_;
    std::vector<Position> name_rank_;
    std::unordered_map<std::string, Key> keys_;
    // The key of the library's own name, made even when no mod has it.
    Key framework_ = NoMod;
    // Slug and version texts (held by the mods' records) as already read.
    std::unordered_map<std::string_view, Key> slug_keys_;
    mutable std::unordered_map<std::string_view, std::vector<std::int32_t>> numbers_;
    std::vector<Facts> facts_;
    // Every mod's own keys, the requirements' keys and the hint and conflict slugs' keys.
    std::vector<Key> own_keys_;
    std::vector<Needed> needed_;
    std::vector<Key> slugs_;
    // The positions of each key's mods, ascending: those of key k lie in [named_at_[k], named_at_[k+1]).
    std::vector<std::uint32_t> named_at_;
    std::vector<Position> named_;
    // FollowGroup's map from list positions to positions in the group; None outside it.
    std::vector<Position> local_;
    std::vector<std::vector<Position>> needs_;
    std::vector<std::vector<Position>> hinted_;
    // Who declares a conflict naming each mod; made on first use.
    std::vector<std::vector<Position>> conflicted_by_;
    bool conflicts_indexed_ = false;
};

}  // namespace qw
