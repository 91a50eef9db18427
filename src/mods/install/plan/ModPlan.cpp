/*
 * Puts installed mods into one load order and writes the matching mods.ini lines, group by group
 * in the order of ModTag::All. Build reads the stored lines, gives each mod a tag and on state,
 * lets PlanIndex find what each mod needs and is hinted to follow, works out a default order, and
 * merges the mods without a line of their own into the stored order. Warnings come last, because
 * they compare places across the whole sequence. Mods are handled as positions: in the installed
 * list for Build's outer steps, within one group for the ordering helpers. The public helpers run
 * the same steps over lists of mods or hand the question to PlanViews.
 */
#include "mods/install/plan/ModPlan.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <unordered_set>

#include "mods/install/plan/PlanIndex.h"
#include "mods/install/plan/PlanViews.h"
#include "mods/local/ModTag.h"
#include "mods/local/ShippedTags.h"
#include "mods/site/catalogue/ModMerge.h"
#include "runtime/Log.h"

namespace qw {

namespace {

using Position = PlanIndex::Position;

// One list of positions per node, held flat: row r is items[start[r], start[r + 1]).
class Rows {
public:
    // The leading 0 gives row 0 its start, so row r always has both ends and Count() is 0 for a
    // fresh object.
    Rows() { start_.push_back(0); }
    // Goes into the row still open, which cannot be read until EndRow closes it.
    void Add(Position item) { items_.push_back(item); }
    // A row closed without an Add is empty but still counted: Add(4), Add(7), EndRow, EndRow
    // leaves starts 0, 2, 2, so row 0 is {4, 7} and row 1 is {}.
    void EndRow() { start_.push_back(static_cast<std::uint32_t>(items_.size())); }
    std::size_t Count() const { return start_.size() - 1; }
    std::span<const Position> operator[](Position row) const {
        return std::span<const Position>(items_.data() + start_[row], start_[row + 1] - start_[row]);
    }
    // For each node, the nodes whose rows hold it, ascending.
    Rows Reversed() const {
        // A counting sort: count how often each item occurs, sum the counts into row starts, then
        // fill. Items must be below Count(), since they become row numbers here. Rows {1, 2}, {2},
        // {} give counts 0, 0, 1, 2, starts 0, 0, 1, 3, and reversed rows {}, {0}, {0, 1}.
        Rows reversed;
        reversed.start_.assign(Count() + 1, 0);
        for (Position item : items_) {
            ++reversed.start_[item + 1];
        }
        for (std::size_t r = 0; r < Count(); ++r) {
            reversed.start_[r + 1] += reversed.start_[r];
        }
        reversed.items_.resize(items_.size());
        // The next free slot of each reversed row, kept apart from start_ so that the row starts
        // survive the filling. The end mark of the last row is left out, as nothing is written
        // there.
        std::vector<std::uint32_t> filled(reversed.start_.begin(), reversed.start_.end() - 1);
        // Going through the rows upwards is what makes every reversed row ascending.
        for (Position row = 0; row < Count(); ++row) {
            for (Position item : (*this)[row]) {
                reversed.items_[filled[item]++] = row;
            }
        }
        return reversed;
    }

private:
    std::vector<std::uint32_t> start_;
    std::vector<Position> items_;
};
constexpr Position None = PlanIndex::None;

// The circles already logged in this process, and their lock.
struct LoggedCircles {
    std::mutex lock;
    std::set<std::string> texts;
};

// Allocated once and never freed, so the lock and the set can still be used while other static
// objects are destroyed at exit.
LoggedCircles& Circles() {
    static LoggedCircles& circles = *new LoggedCircles();
    return circles;
}

// A requirement that names no version accepts every build, and a build equal to the required
// version is new enough.
bool FrameworkTooOld(const PlanIndex& index, const std::vector<std::int32_t>& build, const ModRequirement& requirement) {
    return !requirement.version.empty() &&
           ModMerge::VersionComparer::Instance.Compare(build, index.NumbersOf(requirement.version)) < 0;
}

// The tag and on state of a mod, without a copy of the mod.
struct TagOf {
    // Both are views, so they may only be set from constants that outlive the plan, never from the
    // strings parsed along the way.
    std::string_view tag;
    std::string_view from;
    bool on = true;
};

// The first source that gives a group wins: the tag known from the site, then the shipped list,
// then the regular group. A mod without a line counts as on.
TagOf TagAndState(const InstalledMod& mod, const std::optional<ModsIniEntry>& line) {
    TagOf made;
    made.on = !line || line->on;
    // A website tag is taken as the group it names, so that every mod lands in one of the four.
    if (mod.known && !mod.known->tag.empty()) {
        if (const std::optional<std::string> site = ModTag::Parse(mod.known->tag)) {
            // Takes the entry of ModTag::All rather than the parsed string, which dies on return
            // and would leave the view dangling.
            made.tag = ModTag::All[static_cast<std::size_t>(ModTag::Rank(*site))];
            made.from = ModPlan::FromSite;
            return made;
        }
    }
    if (const std::optional<std::string> shipped = ShippedTags::Of(mod.name)) {
        const int32_t rank = ModTag::Rank(*shipped);
        // A negative rank means the shipped tag is none of the groups, and the mod then falls
        // through to the default.
        if (rank >= 0) {
            made.tag = ModTag::All[static_cast<std::size_t>(rank)];
            made.from = ModPlan::FromShipped;
            return made;
        }
    }
    made.tag = ModTag::Regular;
    made.from = ModPlan::FromDefault;
    return made;
}

// The order of one group when nothing is stored, in positions within the group: by name, each mod taken
// once nothing it follows remains; failing that once no need remains; failing that the first left.
// `name_ranks`: each mod's place in the name order (equal names sharing one).
std::vector<Position> DefaultOrderOf(const std::vector<Position>& name_ranks, const Rows& needs, const Rows& after) {
    // With A, B and C in name order and A following C, B is taken first as the lowest free rank,
    // then C, which frees A: the result is B, C, A.
    const std::size_t count = name_ranks.size();
    std::vector<Position> by_name(count);
    for (Position l = 0; l < count; ++l) {
        by_name[l] = l;
    }
    // Stable, so mods that share a name rank keep the order of their positions and the result does
    // not vary between runs.
    std::stable_sort(by_name.begin(), by_name.end(),
                     [&](Position a, Position b) { return name_ranks[a] < name_ranks[b]; });
    // The inverse of by_name. Unlike name_ranks it has no ties, so the queues can hold bare ranks
    // and by_name turns a rank back into its position.
    std::vector<Position> rank(count);
    for (Position r = 0; r < count; ++r) {
        rank[by_name[r]] = r;
    }
    const Rows followed_by = after.Reversed();
    const Rows needed_by = needs.Reversed();
    std::vector<std::size_t> after_left(count);
    std::vector<std::size_t> needs_left(count);
    using Ranks = std::priority_queue<Position, std::vector<Position>, std::greater<>>;
    // Lowest rank on top. A mod enters a queue when its count of untaken mods reaches zero, and it
    // may stand in both queues at once.
    Ranks free_of_all;
    Ranks free_of_needs;
    for (Position l = 0; l < count; ++l) {
        after_left[l] = after[l].size();
        needs_left[l] = needs[l].size();
        if (after_left[l] == 0) {
            free_of_all.push(rank[l]);
        }
        if (needs_left[l] == 0) {
            free_of_needs.push(rank[l]);
        }
    }
    std::vector<char> taken(count, 0);
    // Taken mods are dropped only when they come to the top, since a mod taken through one queue
    // cannot be removed from the middle of the other. The returned mod stays queued; it goes at
    // the next call because it is taken by then.
    const auto first_left = [&](Ranks& ranks) {
        while (!ranks.empty() && taken[by_name[ranks.top()]]) {
            ranks.pop();
        }
        return ranks.empty() ? None : by_name[ranks.top()];
    };
    std::vector<Position> order;
    order.reserve(count);
    // Only moves forward, so all the fallback searches together pass over by_name once.
    Position cursor = 0;
    while (order.size() < count) {
        Position next = first_left(free_of_all);
        if (next == None) {
            next = first_left(free_of_needs);
        }
        // Reached when every mod left still needs another one left, which takes a circle of needs.
        // An untaken mod must exist, because order is still shorter than count, so the search
        // ends.
        if (next == None) {
            while (taken[by_name[cursor]]) {
                ++cursor;
            }
            next = by_name[cursor];
        }
        taken[next] = 1;
        order.push_back(next);
        // A mod taken early through a fallback still had counts above zero; the taken check keeps
        // it from being queued again when the mods it follows are taken later.
        for (Position other : followed_by[next]) {
            if (!taken[other] && --after_left[other] == 0) {
                free_of_all.push(rank[other]);
            }
        }
        for (Position other : needed_by[next]) {
            if (!taken[other] && --needs_left[other] == 0) {
                free_of_needs.push(rank[other]);
            }
        }
    }
    return order;
}

// The stored order with the group's other mods put in, in positions within the group (`count` of them).
// The order is a linked list whose labels grow along it, so a mod's place is found from the mods it
// follows and those that follow it without walking the list.
std::vector<Position> MergedOf(std::size_t count, std::span<const Position> stored, std::span<const Position> by_default,
                               const Rows& after) {
    // Room for 32 halvings between two neighbours before the list has to be labelled anew.
    constexpr std::uint64_t Gap = std::uint64_t{1} << 32;
    const Rows followed_by = after.Reversed();
    std::vector<std::uint64_t> label(count, 0);
    std::vector<Position> next(count, None);
    std::vector<Position> previous(count, None);
    std::vector<char> placed(count, 0);
    Position head = None;
    Position tail = None;
    const auto relabel = [&] {
        // Starts at Gap, not 0, so that there is room before the head. The order of the labels
        // does not change, so comparisons between placed mods hold across a relabelling.
        std::uint64_t at = Gap;
        for (Position node = head; node != None; node = next[node]) {
            label[node] = at;
            at += Gap;
        }
    };
    // Puts `node` right after `before` (None: at the front).
    const auto insert_after = [&](Position before, Position node) {
        // Neighbours whose labels differ by less than 2 have no number between them. Labels 4 and
        // 8 give the new node 6, while 4 and 5 first force a relabelling.
        Position following = before == None ? head : next[before];
        if (following != None && label[following] - (before == None ? 0 : label[before]) < 2) {
            relabel();
        }
        // Read only now, because relabel() may just have changed the labels of both neighbours.
        const std::uint64_t low = before == None ? 0 : label[before];
        label[node] = following == None ? low + Gap : low + (label[following] - low) / 2;
        // Where a neighbour is absent, head or tail is updated in place of its link. Both ends of
        // the list must stay right, since a mod without any hint is placed after tail.
        previous[node] = before;
        next[node] = following;
        (before == None ? head : next[before]) = node;
        (following == None ? tail : previous[following]) = node;
        placed[node] = 1;
    };
    // Stored mods go in exactly as given and are never moved afterwards, even where their order
    // goes against a hint. Each position may occur only once, or a node would be linked to itself
    // and the final walk would not end.
    for (Position node : stored) {
        insert_after(tail, node);
    }
    Position last_new = None;
    for (Position node : by_default) {
        if (placed[node]) {
            continue;
        }
        // The latest of the placed mods that this one follows; standing after it means standing
        // after all of them.
        Position last = None;
        for (Position other : after[node]) {
            if (placed[other] && (last == None || label[other] > label[last])) {
                last = other;
            }
        }
        // The earliest of the placed mods that follow this one; standing before it means standing
        // before all of them.
        Position first = None;
        for (Position other : followed_by[node]) {
            if (placed[other] && (first == None || label[other] < label[first])) {
                first = other;
            }
        }
        // What the mod follows comes first, then what follows it, then the end of the group. With
        // X, Y stored and a new N that Y follows, N goes after previous[Y], which gives X, N, Y.
        // When `last` already stands behind `first`, only the former is honoured.
        Position before = last != None ? last : first != None ? previous[first] : tail;
        // New mods keep their default order among themselves unless a mod that must follow stands in
        // the way.
        if (last_new != None && (first == None || label[first] > label[last_new]) &&
            (before == None || label[before] < label[last_new])) {
            // This only moves the mod later and still ahead of `first`, so no relation honoured so
            // far is lost. With X, Y stored, a new A after Y and a new B after X, the order is X,
            // Y, A, B; without this step B would land between X and Y.
            before = last_new;
        }
        insert_after(before, node);
        last_new = node;
    }
    std::vector<Position> order;
    order.reserve(count);
    for (Position node = head; node != None; node = next[node]) {
        order.push_back(node);
    }
    return order;
}

// The conflict of `one` naming `other`, else of `other` naming `one`.
const SiteConflict* ConflictAt(const PlanIndex& index, Position one, Position other) {
    const auto declared = [&](Position by, Position named) -> const SiteConflict* {
        // Key k belongs to conflict k of the same mod's notes, so the index of a match finds the
        // record. The two lists must keep the same length and order.
        const std::span<const PlanIndex::Key> keys = index.ConflictKeys(by);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (index.HasKey(named, keys[k])) {
                return &(*index.Mod(by).notes->conflicts)[k];
            }
        }
        return nullptr;
    };
    const SiteConflict* conflict = declared(one, other);
    return conflict != nullptr ? conflict : declared(other, one);
}

// What the warnings read of a plan: the index, each position's place in the sequence and on state, and
// the build version's numbers.
struct WarningInputs {
    // References only: the index and the three vectors must outlive this object. `place` and `on`
    // are indexed by a mod's position in the index, not by its place in the sequence.
    PlanIndex& index;
    const std::vector<Position>& place;
    const std::vector<char>& on;
    const std::vector<std::int32_t>& build;
};

// Adds at most one warning for each requirement, the first that fits of missing, off, older
// version and loads later.
void RequirementWarningsAt(const WarningInputs& in, Position at, std::vector<ModWarning>& out) {
    const InstalledMod& mod = in.index.Mod(at);
    // Runs parallel to the mod's own requirements: entry k holds the key and the framework mark of
    // requirement k.
    const std::span<const PlanIndex::Needed> needed = in.index.Requirements(at);
    for (std::size_t k = 0; k < needed.size(); ++k) {
        const ModRequirement& requirement = (*mod.requirements)[k];
        if (needed[k].framework) {
            if (FrameworkTooOld(in.index, in.build, requirement)) {
                out.push_back({std::string(ModWarning::OlderVersion), std::string(ModPlan::FrameworkName),
                               requirement.version, ""});
            }
            // The framework is not a mod in the sequence, so there is no provider to look up and
            // no place to compare.
            continue;
        }
        // Of several mods that answer to the key, the one earliest in the sequence counts. A mod
        // never provides for itself.
        Position provider = None;
        for (Position other : in.index.Named(needed[k].key)) {
            if (other != at && (provider == None || in.place[other] < in.place[provider])) {
                provider = other;
            }
        }
        if (provider == None) {
            out.push_back({std::string(ModWarning::Missing), requirement.name, requirement.version, ""});
            continue;
        }
        // The order of the checks matters: an off provider is reported as off, whatever its
        // version or place. A provider version of "?" cannot be compared, so it passes the version
        // check and goes on to the check of places.
        const InstalledMod& have = in.index.Mod(provider);
        if (!in.on[provider]) {
            out.push_back({std::string(ModWarning::Off), have.name, requirement.version, ""});
        } else if (!requirement.version.empty() && have.version != "?" &&
                   in.index.Older(have.version, requirement.version)) {
            out.push_back({std::string(ModWarning::OlderVersion), have.name, requirement.version, ""});
        } else if (in.place[provider] > in.place[at]) {
            out.push_back({std::string(ModWarning::LoadsLater), have.name, requirement.version, ""});
        }
    }
}

// `hinted(of, other)`: whether `other` is in the kept hints of `of`.
template <class Hinted>
std::vector<ModWarning> WarningsAt(const WarningInputs& in, Position at, const Hinted& hinted) {
    // Requirement warnings come first, in the order of the requirements, then those about other
    // mods in load order.
    std::vector<ModWarning> out;
    RequirementWarningsAt(in, at, out);
    PlanIndex& index = in.index;
    // Only mods that a conflict or a hint pairs with this one can warn.
    std::vector<Position> others = index.ConflictPartners(at);
    for (const std::span<const PlanIndex::Key> keys : {index.AfterKeys(at), index.BeforeKeys(at)}) {
        for (PlanIndex::Key key : keys) {
            for (Position other : index.Named(key)) {
                others.push_back(other);
            }
        }
    }
    // Goes before the sort to leave less to order. An off mod cannot clash or load at a wrong
    // time, and a mod can name itself through its own keys.
    std::erase_if(others, [&](Position other) { return other == at || !in.on[other]; });
    std::sort(others.begin(), others.end(), [&](Position a, Position b) { return in.place[a] < in.place[b]; });
    // A mod can come in through a conflict and through several hints. Places are distinct, so
    // sorting by place puts its copies side by side, as unique needs.
    others.erase(std::unique(others.begin(), others.end()), others.end());
    for (Position other : others) {
        const InstalledMod& mod = index.Mod(other);
        // Separate from the hint checks below, so one pair of mods can give both a conflict and a
        // hint warning.
        if (const SiteConflict* conflict = ConflictAt(index, at, other)) {
            out.push_back({std::string(ModWarning::Conflict), mod.name, "", conflict->note});
        }
        // Being named is not enough; the hint must also have been kept. A before hint of this mod
        // is kept as the other mod following it, which is why the second check asks hinted(other,
        // at).
        if (index.NamedBy(index.AfterKeys(at), other) && hinted(at, other) && in.place[at] < in.place[other]) {
            out.push_back({std::string(ModWarning::LoadsBeforeHint), mod.name, "", ""});
        } else if (index.NamedBy(index.BeforeKeys(at), other) && hinted(other, at) && in.place[at] > in.place[other]) {
            out.push_back({std::string(ModWarning::LoadsAfterHint), mod.name, "", ""});
        }
    }
    return out;
}

// The index of a list of mods, all in one group.
PlanIndex IndexOf(std::span<const InstalledMod> mods) {
    // The index is given pointers into the caller's list, so that list must neither move nor
    // shrink while the index is in use.
    std::vector<const InstalledMod*> pointers;
    pointers.reserve(mods.size());
    for (const InstalledMod& mod : mods) {
        pointers.push_back(&mod);
    }
    return PlanIndex(std::move(pointers), std::vector<std::uint32_t>(mods.size(), 0));
}

// The position of a mod in an index, by value; None when it holds none.
Position Find(const PlanIndex& index, const InstalledMod& mod) {
    // Looking up the name key first limits the full comparison of mods to the few that share it.
    for (Position at : index.Named(index.KeyOf(mod.name))) {
        if (index.Mod(at) == mod) {
            return at;
        }
    }
    return None;
}

// Runs `run(inputs, position of mod, mods)` over the warning inputs of a sequence; a mod the sequence
// does not hold has no warnings.
template <class Run>
std::vector<ModWarning> OverSequence(const InstalledMod& mod, ModPlan::Sequence sequence,
                                     std::string_view framework_version, const Run& run) {
    // The sequence pairs mods with on states, while the index and `run` want a plain list of mods,
    // hence the copy. It must be complete before the index is built, as growing it could move the
    // mods.
    std::vector<InstalledMod> mods;
    mods.reserve(sequence.size());
    std::vector<Position> place(sequence.size());
    std::vector<char> on(sequence.size());
    for (Position p = 0; p < sequence.size(); ++p) {
        mods.push_back(sequence[p].first);
        // The list is already in load order, so position and place are the same number here.
        place[p] = p;
        on[p] = sequence[p].second ? 1 : 0;
    }
    PlanIndex index = IndexOf(mods);
    const Position at = Find(index, mod);
    if (at == None) {
        return {};
    }
    const std::vector<std::int32_t> build = ModMerge::VersionNumbers(ModPlan::BuildVersion(framework_version));
    return run(WarningInputs{index, place, on, build}, at, mods);
}

// A group's follows in positions within a list of mods; what the map does not hold counts as nothing.
struct LocalFollows {
    Rows needs;
    Rows after;
};

LocalFollows LocalOf(std::span<const InstalledMod> mods, const FollowsMap& follows) {
    // Of equal mods the first position is kept, and every mention of such a mod in a set leads to
    // it.
    std::unordered_map<InstalledMod, Position> local;
    for (Position l = 0; l < mods.size(); ++l) {
        local.try_emplace(mods[l], l);
    }
    const auto positions = [&](const Follows::ModSet& set) {
        std::vector<Position> found;
        for (const InstalledMod& other : *set) {
            if (const auto at = local.find(other); at != local.end()) {
                found.push_back(at->second);
            }
        }
        // A hash set has no fixed order. Sorting makes the rows the same on each run and is what
        // set_union below requires of its inputs.
        std::sort(found.begin(), found.end());
        return found;
    };
    LocalFollows made;
    for (Position l = 0; l < mods.size(); ++l) {
        const auto entry = follows.find(mods[l]);
        std::vector<Position> needs;
        std::vector<Position> after;
        if (entry != follows.end()) {
            needs = positions(entry->second.needs);
            const std::vector<Position> hinted = positions(entry->second.hinted);
            // A mod that is both needed and hinted appears once, and whatever is in needs is also
            // in after.
            std::set_union(needs.begin(), needs.end(), hinted.begin(), hinted.end(), std::back_inserter(after));
        }
        for (Position other : needs) {
            made.needs.Add(other);
        }
        for (Position other : after) {
            made.after.Add(other);
        }
        // Closed even when nothing was added, so that row l keeps belonging to mod l.
        made.needs.EndRow();
        made.after.EndRow();
    }
    return made;
}

std::vector<InstalledMod> ModsAt(std::span<const InstalledMod> mods, const std::vector<Position>& order) {
    std::vector<InstalledMod> made;
    made.reserve(order.size());
    for (Position l : order) {
        made.push_back(mods[l]);
    }
    return made;
}

}  // namespace

// Returns the planned mods in load order and the lines to store for them. Neither input is
// changed.
PlanResult ModPlan::Build(std::span<const InstalledMod> installed, std::span<const ModsIni::Line> ini,
                          std::string_view framework_version) {
    Lines lines;
    // Whether each line is the first of its name, and whether an installed mod has that name.
    std::vector<char> first_line(ini.size(), 0);
    std::vector<char> installed_line(ini.size(), 0);
    for (std::size_t k = 0; k < ini.size(); ++k) {
        // try_emplace does nothing for a name already present, so the first line of a name counts;
        // later ones are ignored and not written back. The line's index is kept with it for the
        // stored order.
        first_line[k] = lines.try_emplace(ini[k].first, ini[k].second, k).second ? 1 : 0;
    }
    const std::size_t count = installed.size();
    std::vector<TagOf> tags;
    tags.reserve(count);
    std::vector<std::uint32_t> groups;
    groups.reserve(count);
    // The index of the line under the mod's own name, which gives it a stored place. It stays None
    // for a mod that only borrows an on state through LineOf, so that mod is placed like a new
    // one.
    std::vector<Position> own_line(count, None);
    std::vector<const InstalledMod*> pointers;
    pointers.reserve(count);
    for (Position at = 0; at < count; ++at) {
        const InstalledMod& mod = installed[at];
        std::optional<ModsIniEntry> line;
        if (const auto own = lines.find(mod.name); own != lines.end()) {
            own_line[at] = static_cast<Position>(own->second.second);
            installed_line[own->second.second] = 1;
            line = own->second.first;
        } else if (mod.known) {
            line = LineOf(mod, lines, installed);
        }
        tags.push_back(TagAndState(mod, line));
        groups.push_back(static_cast<std::uint32_t>(ModTag::Rank(tags.back().tag)));
        pointers.push_back(&mod);
    }
    PlanIndex index(std::move(pointers), groups);

    std::vector<Position> sequence;
    sequence.reserve(count);
    // Turns a position in the installed list into one within the mod's group. What the index
    // returns from Needs and Hinted must stay inside the group, as the local number of a mod
    // elsewhere would be None or point at the wrong mod.
    std::vector<Position> local(count, None);
    for (std::uint32_t group = 0; group < ModTag::All.size(); ++group) {
        std::vector<Position> members;
        for (Position at = 0; at < count; ++at) {
            if (groups[at] == group) {
                local[at] = static_cast<Position>(members.size());
                members.push_back(at);
            }
        }
        if (members.empty()) {
            continue;
        }
        // Must come before Needs and Hinted are read for these members below.
        index.FollowGroup(members);
        std::vector<Position> ranks(members.size());
        Rows needs;
        Rows after;
        std::vector<Position> stored;
        for (Position l = 0; l < members.size(); ++l) {
            ranks[l] = index.NameRank(members[l]);
            const std::vector<Position>& needed = index.Needs(members[l]);
            const std::vector<Position>& hinted = index.Hinted(members[l]);
            for (Position other : needed) {
                needs.Add(local[other]);
            }
            // The union of both, ascending.
            auto n = needed.begin();
            auto h = hinted.begin();
            while (n != needed.end() || h != hinted.end()) {
                // Both lists must be ascending for this merge, and on a tie the hinted copy is
                // skipped. Needed 2, 5 and hinted 3, 5 give 2, 3, 5.
                const bool take_need = h == hinted.end() || (n != needed.end() && *n <= *h);
                const Position other = take_need ? *n : *h;
                if (take_need && h != hinted.end() && *h == *n) {
                    ++h;
                }
                take_need ? ++n : ++h;
                after.Add(local[other]);
            }
            needs.EndRow();
            after.EndRow();
            if (own_line[members[l]] != None) {
                stored.push_back(l);
            }
        }
        // By line in mods.ini. Installed mods that share one line compare equal and keep their
        // order in the installed list.
        std::stable_sort(stored.begin(), stored.end(),
                         [&](Position a, Position b) { return own_line[members[a]] < own_line[members[b]]; });
        const std::vector<Position> by_default = DefaultOrderOf(ranks, needs, after);
        for (Position l : MergedOf(members.size(), stored, by_default, after)) {
            sequence.push_back(members[l]);
        }
    }

    // Filled for all groups before any warning is worked out, because a provider or a conflicting
    // mod can belong to another group.
    std::vector<Position> place(count, 0);
    std::vector<char> on(count, 0);
    for (Position p = 0; p < sequence.size(); ++p) {
        place[sequence[p]] = p;
        on[sequence[p]] = tags[sequence[p]].on ? 1 : 0;
    }
    const std::vector<std::int32_t> build = ModMerge::VersionNumbers(BuildVersion(framework_version));
    const WarningInputs inputs{index, place, on, build};
    const auto hinted = [&](Position of, Position other) { return index.IsHinted(of, other); };

    std::vector<PlannedMod> planned;
    planned.reserve(count);
    std::vector<ModsIni::Line> written;
    written.reserve(count + ini.size());
    // An off mod gets an empty warning list, yet keeps its place and its line, so it returns to
    // the same spot when turned on.
    for (Position at : sequence) {
        const TagOf& tag = tags[at];
        planned.push_back({installed[at], std::string(tag.tag), std::string(tag.from), tag.on,
                           tag.on ? MakeRecordList(WarningsAt(inputs, at, hinted)) : EmptyRecordList<ModWarning>()});
        written.emplace_back(installed[at].name, ModsIniEntry{tag.on, std::string(tag.tag)});
    }
    // Lines of mods no longer installed stay after the installed ones, once each.
    for (std::size_t k = 0; k < ini.size(); ++k) {
        // The entry is copied unchanged. A line whose state LineOf lent to another mod stays as
        // well, since only a match of the mod's own name marks a line as installed.
        if (first_line[k] && !installed_line[k]) {
            written.push_back(ini[k]);
        }
    }
    return PlanResult{MakeRecordList(std::move(planned)), MakeRecordList(std::move(written))};
}

// The mod's own line wins. Otherwise the first of its known versions that has a line and is not
// installed lends its entry; nullopt when there is none.
std::optional<ModsIniEntry> ModPlan::LineOf(const InstalledMod& mod, const Lines& lines,
                                            std::span<const InstalledMod> installed) {
    if (const auto own = lines.find(mod.name); own != lines.end()) {
        return own->second.first;
    }
    if (!mod.known) {
        return std::nullopt;
    }
    for (const ModVersion& version : *mod.known->known) {
        const auto older = lines.find(version.name);
        if (older == lines.end()) {
            continue;
        }
        // A version still installed under its own name keeps its line to itself, so turning it off
        // must not turn this mod off too.
        const bool installed_now = std::any_of(installed.begin(), installed.end(), [&](const InstalledMod& other) {
            return PatchFolder::Same(other.name, version.name);
        });
        if (!installed_now) {
            const ModsIniEntry& entry = older->second.first;
            Log::Write(mod.name + " takes " + std::string(entry.on ? ModsIni::On : ModsIni::Off) +
                       " from the line of " + version.name);
            return entry;
        }
    }
    return std::nullopt;
}

ModPlan::TaggedMod ModPlan::Tagged(const InstalledMod& mod, const std::optional<ModsIniEntry>& line) {
    const TagOf tag = TagAndState(mod, line);
    return TaggedMod{mod, std::string(tag.tag), std::string(tag.from), tag.on};
}

// Treats the whole list as one group, so callers pass the mods of a single group. Equal mods share
// one entry, made from the first of them.
FollowsMap ModPlan::FollowsOf(std::span<const InstalledMod> mods) {
    PlanIndex index = IndexOf(mods);
    std::vector<Position> members(mods.size());
    for (Position at = 0; at < mods.size(); ++at) {
        members[at] = at;
    }
    index.FollowGroup(members);
    FollowsMap follows;
    const auto set_of = [&](const std::vector<Position>& positions) {
        // Mods that follow nothing share one empty set instead of allocating their own.
        if (positions.empty()) {
            return Follows::Empty();
        }
        std::unordered_set<InstalledMod> set;
        for (Position at : positions) {
            set.insert(mods[at]);
        }
        return Follows::ModSet(std::make_shared<const std::unordered_set<InstalledMod>>(std::move(set)));
    };
    for (Position at = 0; at < mods.size(); ++at) {
        follows.try_emplace(mods[at], Follows{set_of(index.Needs(at)), set_of(index.Hinted(at))});
    }
    return follows;
}

bool ModPlan::Names(const std::vector<std::string>* slugs, const InstalledMod& mod) {
    if (slugs == nullptr || slugs->empty()) {
        return false;
    }
    // The slugs go through KeyOf before the lookup, because the set holds keys and not slugs as
    // written.
    const std::set<std::string> keys = mod.Keys();
    return std::any_of(slugs->begin(), slugs->end(),
                       [&](const std::string& slug) { return keys.contains(ModRequirement::KeyOf(slug)); });
}

// A depth-first search with its own stack, so long chains cannot exhaust the call stack. The
// target is tested before the visited check, so asking whether a mod reaches itself is true
// exactly when a circle leads back to it: with A after B and B after A, A reaches A through B.
bool ModPlan::Reaches(const InstalledMod& from, const InstalledMod& to, const AfterOf& after) {
    std::unordered_set<InstalledMod> visited{from};
    std::vector<InstalledMod> stack{from};
    while (!stack.empty()) {
        const InstalledMod mod = std::move(stack.back());
        stack.pop_back();
        for (InstalledMod& next : after(mod)) {
            if (next == to) {
                return true;
            }
            // The set takes its copy first; only then may the mod be moved onto the stack.
            // Visiting each mod once is what ends the search in a circle.
            if (visited.insert(next).second) {
                stack.push_back(std::move(next));
            }
        }
    }
    return false;
}

std::vector<InstalledMod> ModPlan::DefaultOrder(std::span<const InstalledMod> mods, const FollowsMap& follows) {
    const LocalFollows local = LocalOf(mods, follows);
    // Used for the name ranks alone; the relations come from the caller's map.
    PlanIndex index = IndexOf(mods);
    std::vector<Position> ranks(mods.size());
    for (Position l = 0; l < mods.size(); ++l) {
        ranks[l] = index.NameRank(l);
    }
    return ModsAt(mods, DefaultOrderOf(ranks, local.needs, local.after));
}

std::vector<InstalledMod> ModPlan::Merged(std::span<const InstalledMod> stored, std::span<const InstalledMod> by_default,
                                          const FollowsMap& follows) {
    // One list of the group's mods: the stored ones, then the others in default order.
    std::vector<InstalledMod> group(stored.begin(), stored.end());
    // Stored mods also occur in by_default, and this set keeps them from entering the group twice.
    std::unordered_set<InstalledMod> in_stored(stored.begin(), stored.end());
    std::vector<Position> stored_at(stored.size());
    for (Position l = 0; l < stored.size(); ++l) {
        stored_at[l] = l;
    }
    std::vector<Position> default_at;
    for (const InstalledMod& mod : by_default) {
        if (!in_stored.contains(mod)) {
            default_at.push_back(static_cast<Position>(group.size()));
            group.push_back(mod);
        }
    }
    // Built from the joined list, so the rows use the same positions as stored_at and default_at.
    const LocalFollows local = LocalOf(group, follows);
    return ModsAt(group, MergedOf(group.size(), stored_at, default_at, local.after));
}

void ModPlan::LogCircle(std::span<const InstalledMod> mods) {
    std::vector<std::string_view> names;
    names.reserve(mods.size());
    for (const InstalledMod& mod : mods) {
        names.push_back(mod.name);
    }
    LogCircleOf(std::move(names));
}

void ModPlan::LogCircleOf(std::vector<std::string_view> names) {
    // Sorting makes one circle give one text whichever mod it was found from, and that text is
    // what marks it as logged.
    std::stable_sort(names.begin(), names.end(), PatchFolder::NameLess{});
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
    }
    bool added = false;
    {
        LoggedCircles& circles = Circles();
        // Held for the insert alone. Of two threads that find the same circle at once, one gets
        // `added` as true, and the log is written after the lock is released.
        const std::lock_guard<std::mutex> guard(circles.lock);
        added = circles.texts.insert(text).second;
    }
    if (added) {
        Log::Write("the load order hints of " + text + " go round in a circle, so their names order them");
    }
}

std::string ModPlan::BuildVersion(std::string_view build_text) {
    // Cuts at the first "-" or "+": "1.4.2-beta+7" gives "1.4.2". Without either mark,
    // find_first_of returns npos and the whole text is kept.
    return std::string(build_text.substr(0, build_text.find_first_of("-+")));
}

// Gives the same warnings as Build, but takes the kept hints from the caller's map. Unlike Build,
// it does not skip a mod that is off.
std::vector<ModWarning> ModPlan::WarningsOf(const InstalledMod& mod, Sequence sequence,
                                            std::string_view framework_version, const FollowsMap& follows) {
    return OverSequence(mod, sequence, framework_version,
                        [&](const WarningInputs& in, Position at, const std::vector<InstalledMod>& mods) {
                            const auto hinted = [&](Position of, Position other) {
                                const auto entry = follows.find(mods[of]);
                                // A mod the map does not hold counts as having no kept hints, so
                                // it raises no hint warnings of its own.
                                return entry != follows.end() && entry->second.hinted->contains(mods[other]);
                            };
                            return WarningsAt(in, at, hinted);
                        });
}

std::vector<ModWarning> ModPlan::RequirementWarnings(const InstalledMod& mod, Sequence sequence,
                                                     std::string_view framework_version) {
    return OverSequence(mod, sequence, framework_version,
                        [&](const WarningInputs& in, Position at, const std::vector<InstalledMod>&) {
                            std::vector<ModWarning> out;
                            RequirementWarningsAt(in, at, out);
                            return out;
                        });
}

// Follows the rule of ConflictAt for two mods without an index: the first mod's declaration is
// preferred, so its note is the one shown. The conflict is returned as a copy.
std::optional<SiteConflict> ModPlan::ConflictBetween(const InstalledMod& one, const InstalledMod& other) {
    const auto declared = [](const InstalledMod& by, const InstalledMod& named) -> const SiteConflict* {
        if (!by.notes || by.notes->conflicts->empty()) {
            return nullptr;
        }
        // Collected once per call, after the early return, so that mods without conflicts cost
        // nothing.
        const std::set<std::string> keys = named.Keys();
        for (const SiteConflict& conflict : *by.notes->conflicts) {
            if (keys.contains(ModRequirement::KeyOf(conflict.slug))) {
                return &conflict;
            }
        }
        return nullptr;
    };
    const SiteConflict* conflict = declared(one, other);
    if (conflict == nullptr) {
        conflict = declared(other, one);
    }
    return conflict != nullptr ? std::optional<SiteConflict>(*conflict) : std::nullopt;
}

const PlannedMod* ModPlan::Provider(const PlannedMod& needing, const ModRequirement& requirement,
                                    std::span<const PlannedMod> mods) {
    // The view is a temporary that ends with this statement, so the returned pointer must refer to
    // the caller's mods and lasts no longer than they do.
    return PlanViews(mods, "").Provider(needing, requirement);
}

std::vector<ModNeed> ModPlan::NeedsOf(const PlannedMod& mod, std::span<const PlannedMod> mods,
                                      std::string_view framework_version) {
    return PlanViews(mods, framework_version).NeedsOf(mod);
}

std::vector<std::string> ModPlan::NeededBy(const PlannedMod& mod, std::span<const PlannedMod> mods) {
    return PlanViews(mods, "").NeededBy(mod);
}

std::vector<const PlannedMod*> ModPlan::NeededClosure(std::span<const PlannedMod> roots,
                                                      std::span<const PlannedMod> mods) {
    // The pointers outlive the temporary view, so the caller has to keep the planned mods in place
    // while using them.
    return PlanViews(mods, "").NeededClosure(roots);
}

std::vector<ModHint> ModPlan::HintsOf(const PlannedMod& mod, std::span<const PlannedMod> mods) {
    // Each hint points at a mod of the caller's list, so `mods` must outlive the hints, also when
    // they are compared, hashed or printed.
    return PlanViews(mods, "").HintsOf(mod);
}

}  // namespace qw
