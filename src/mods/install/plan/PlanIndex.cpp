/*
 * Turns the names in a list of mods into small numbers and answers who needs, hints at or
 * conflicts with whom by looking numbers up. The constructor numbers the mods' own keys first,
 * then resolves requirement, hint and conflict slugs against them, so a slug that matches nothing
 * becomes NoMod. FollowGroup then takes one tag group at a time and stores what each member must
 * load after, which Needs, Hinted and IsHinted read back; before that call they are empty. Name
 * ranks, version numbers and the reverse conflict table are worked out on first use and kept.
 */
#include "mods/install/plan/PlanIndex.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "mods/install/plan/ModPlan.h"
#include "mods/local/PatchFolder.h"
#include "mods/records/ModRequirement.h"
#include "mods/site/catalogue/ModMerge.h"

namespace qw {

namespace {

using Position = PlanIndex::Position;
using Graph = std::vector<std::vector<Position>>;

// One value marks every kind of "not yet": a node not visited, a node without a component, a mod
// outside the current group, a node no search has stamped. It is the largest Position, so no real
// position may reach it.
constexpr Position Unset = PlanIndex::None;

// std::unique only removes equal neighbours, so the sort has to come first. The ascending order
// matters beyond this: std::set_union and IsHinted's binary search both rely on it.
void SortUnique(std::vector<Position>& items) {
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

// The strongly connected components of a graph, numbered in the order Tarjan's walk closes them: a
// component is closed after every component it reaches, so an edge between two components always runs
// from a higher number to a lower one. Gives each node's component and the number of components.
std::vector<Position> Components(const Graph& graph, Position& count) {
    // Example: with edges 0 to 1, 1 to 0 and 1 to 2, node 2 closes first and gets component 0,
    // then 0 and 1 close together as component 1. The edge from 1 to 2 thus runs from component 1
    // to component 0.
    const std::size_t n = graph.size();
    std::vector<Position> order(n, Unset);
    std::vector<Position> low(n, 0);
    std::vector<Position> component(n, Unset);
    std::vector<Position> stack;
    // The walk keeps its own stack of nodes, each with the index of its next edge, instead of
    // recursing, so a long chain of mods does not deepen the call stack.
    std::vector<std::pair<Position, std::size_t>> walk;
    Position next = 0;
    count = 0;
    for (Position start = 0; start < n; ++start) {
        if (order[start] != Unset) {
            continue;
        }
        walk.emplace_back(start, 0);
        order[start] = low[start] = next++;
        stack.push_back(start);
        while (!walk.empty()) {
            auto& [node, edge] = walk.back();
            if (edge < graph[node].size()) {
                // The edge index is advanced through the reference before anything is pushed:
                // emplace_back on `walk` may move its items, after which `node` and `edge` must
                // not be touched.
                const Position to = graph[node][edge++];
                if (order[to] == Unset) {
                    order[to] = low[to] = next++;
                    stack.push_back(to);
                    walk.emplace_back(to, 0);
                } else if (component[to] == Unset) {
                    // A visited node without a component is still on `stack`, so it can lie on a
                    // circle with this one. Nodes already in a closed component are skipped, as
                    // they cannot lead back here.
                    low[node] = std::min(low[node], order[to]);
                }
                continue;
            }
            // Copied, because pop_back ends the life of the item `node` refers to.
            const Position done = node;
            walk.pop_back();
            if (!walk.empty()) {
                low[walk.back().first] = std::min(low[walk.back().first], low[done]);
            }
            // Nothing below this node reached further back than the node itself, so it and
            // everything above it on `stack` form one complete component.
            if (low[done] == order[done]) {
                Position member;
                do {
                    member = stack.back();
                    stack.pop_back();
                    component[member] = count;
                } while (member != done);
                ++count;
            }
        }
    }
    return component;
}

}  // namespace

// The sizes come from mods_, which is declared before facts_, needs_ and hinted_ and so already
// holds the moved list. Moving those members above mods_ in the class would size them from a
// vector not yet built.
PlanIndex::PlanIndex(std::vector<const InstalledMod*> mods, std::vector<std::uint32_t> groups)
    : mods_(std::move(mods)), groups_(std::move(groups)), facts_(mods_.size()),
      needs_(mods_.size()), hinted_(mods_.size()) {
    const std::size_t count = mods_.size();
    // The mods' own keys first: only they can be named.
    own_keys_.reserve(count * 2);
    // One place more than two keys per mod, for the library's own key.
    keys_.reserve(count * 2 + 1);
    slug_keys_.reserve(count * 2);
    for (Position at = 0; at < count; ++at) {
        facts_[at].keys.begin = static_cast<std::uint32_t>(own_keys_.size());
        // The keys of InstalledMod::Keys, without building its set.
        const InstalledMod& mod = *mods_[at];
        const auto add = [&](std::string key) {
            // A new key gets the current size of the map as its number, so numbers run from 0
            // without gaps and can index named_at_. A key already known, from this mod or another,
            // keeps its first number.
            const Key made = keys_.try_emplace(std::move(key), static_cast<Key>(keys_.size())).first->second;
            const std::span<const Key> before(own_keys_.data() + facts_[at].keys.begin,
                                              own_keys_.size() - facts_[at].keys.begin);
            // Each key is held once per mod even when name, folder and slug give the same one;
            // otherwise Named would list the mod twice under that key.
            if (std::find(before.begin(), before.end(), made) == before.end()) {
                own_keys_.push_back(made);
            }
        };
        add(ModRequirement::KeyOf(mod.name));
        if (mod.known) {
            // A text equal to one already taken gives the same key.
            if (mod.known->folder != mod.name) {
                add(ModRequirement::KeyOf(mod.known->folder));
            }
            // The slug is what follows the first colon of the id: "a:b" gives "b". An id without a
            // colon adds no key.
            const std::size_t colon = mod.known->id.find(':');
            if (colon != std::string::npos) {
                const std::string_view slug = std::string_view(mod.known->id).substr(colon + 1);
                if (slug != mod.name && slug != mod.known->folder) {
                    add(ModRequirement::KeyOf(slug));
                }
            }
        }
        facts_[at].keys.end = static_cast<std::uint32_t>(own_keys_.size());
    }
    // The library's own key is known even when no mod has it, so requirements on it are told apart.
    framework_ = keys_.try_emplace(ModRequirement::KeyOf(ModPlan::FrameworkName), static_cast<Key>(keys_.size()))
                     .first->second;
    // Each key's mods, ascending.
    named_at_.assign(keys_.size() + 1, 0);
    // Counts are put one slot ahead so that the running sum turns them into start offsets. If key
    // 0 has two mods, key 1 one and key 2 none, the counts 0, 2, 1, 0 become 0, 2, 3, 3: key 0
    // owns [0, 2), key 1 owns [2, 3) and key 2 is empty.
    for (Key key : own_keys_) {
        ++named_at_[key + 1];
    }
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        named_at_[k + 1] += named_at_[k];
    }
    named_.resize(own_keys_.size());
    // The next free slot of each key, copied so that named_at_ itself stays unchanged. Filling in
    // ascending position leaves each key's mods ascending.
    std::vector<std::uint32_t> filled(named_at_.begin(), named_at_.end() - 1);
    for (Position at = 0; at < count; ++at) {
        for (Key key : Span(own_keys_, facts_[at].keys)) {
            named_[filled[key]++] = at;
        }
    }
    // This pass has to follow the numbering of all own keys. SlugKey remembers its answer, so a
    // slug looked up earlier could stay NoMod although a later mod has that key.
    for (Position at = 0; at < count; ++at) {
        const InstalledMod& mod = *mods_[at];
        Facts& facts = facts_[at];
        facts.requirements.begin = static_cast<std::uint32_t>(needed_.size());
        for (const ModRequirement& requirement : *mod.requirements) {
            const Key key = SlugKey(requirement.name);
            needed_.push_back({key, key == framework_});
        }
        facts.requirements.end = static_cast<std::uint32_t>(needed_.size());
        // Without notes the three ranges stay 0 to 0 and read as empty.
        if (mod.notes) {
            facts.after = SlugKeys(mod.notes->load_after);
            facts.before = SlugKeys(mod.notes->load_before);
            facts.conflicts.begin = static_cast<std::uint32_t>(slugs_.size());
            for (const SiteConflict& conflict : *mod.notes->conflicts) {
                // One entry per conflict, NoMod included, so the i-th key of the range belongs to
                // the i-th conflict.
                slugs_.push_back(SlugKey(conflict.slug));
            }
            facts.conflicts.end = static_cast<std::uint32_t>(slugs_.size());
        }
    }
}

PlanIndex::Position PlanIndex::NameRank(Position at) {
    if (!name_rank_.empty()) {
        return name_rank_[at];
    }
    // Names equal ignoring case share a rank.
    const std::size_t count = mods_.size();
    name_rank_.resize(count);
    std::vector<Position> by_name(count);
    for (Position at = 0; at < count; ++at) {
        by_name[at] = at;
    }
    const PatchFolder::NameLess less;
    const auto by_names = [&](Position a, Position b) { return less(mods_[a]->name, mods_[b]->name); };
    // The scan lists the mods sorted by name already.
    if (!std::is_sorted(by_name.begin(), by_name.end(), by_names)) {
        std::stable_sort(by_name.begin(), by_name.end(), by_names);
    }
    for (Position r = 0; r < count; ++r) {
        // In sorted order, "not less than the one before" can only mean equal. The names A, b, B,
        // c get ranks 0, 1, 1, 3: a shared rank leaves a gap after it.
        const bool same = r > 0 && !less(mods_[by_name[r - 1]]->name, mods_[by_name[r]]->name);
        name_rank_[by_name[r]] = same ? name_rank_[by_name[r - 1]] : r;
    }
    return name_rank_[at];
}

bool PlanIndex::Older(std::string_view have, std::string_view wanted) const {
    // Both references stay valid although the second call may insert: an unordered_map does not
    // move its elements when it grows.
    return ModMerge::VersionComparer::Instance.Compare(NumbersOf(have), NumbersOf(wanted)) < 0;
}

// The map's key is a view of the text, not a copy, so the text passed in must live as long as the
// index.
const std::vector<std::int32_t>& PlanIndex::NumbersOf(std::string_view version) const {
    auto found = numbers_.find(version);
    if (found == numbers_.end()) {
        found = numbers_.emplace(version, ModMerge::VersionNumbers(version)).first;
    }
    return found->second;
}

// Caches misses as well as hits, and holds only a view of the slug, whose text must therefore
// outlive the index.
PlanIndex::Key PlanIndex::SlugKey(std::string_view slug) {
    auto found = slug_keys_.find(slug);
    if (found == slug_keys_.end()) {
        found = slug_keys_.emplace(slug, KeyOf(slug)).first;
    }
    return found->second;
}

PlanIndex::Range PlanIndex::SlugKeys(const RecordList<std::string>& slugs) {
    // The start is taken before the loop appends; the range is right only because nothing else
    // writes to slugs_ in between.
    Range range{static_cast<std::uint32_t>(slugs_.size()), 0};
    for (const std::string& slug : *slugs) {
        slugs_.push_back(SlugKey(slug));
    }
    range.end = static_cast<std::uint32_t>(slugs_.size());
    return range;
}

// Looks up without adding, so an unknown name gives NoMod and the numbering stays fixed after
// construction.
PlanIndex::Key PlanIndex::KeyOf(std::string_view name) const {
    const auto found = keys_.find(ModRequirement::KeyOf(name));
    return found == keys_.end() ? NoMod : found->second;
}

PlanIndex::Key PlanIndex::KeyOfKey(const std::string& key) const {
    const auto found = keys_.find(key);
    return found == keys_.end() ? NoMod : found->second;
}

// Goes through KeyOf rather than SlugKey, so no view into `mod` stays in the index and the mod may
// be short-lived.
std::vector<PlanIndex::Needed> PlanIndex::RequirementsOf(const InstalledMod& mod) const {
    std::vector<Needed> needed;
    needed.reserve(mod.requirements->size());
    for (const ModRequirement& requirement : *mod.requirements) {
        const Key key = KeyOf(requirement.name);
        needed.push_back({key, key == framework_});
    }
    return needed;
}

std::span<const Position> PlanIndex::Named(Key key) const {
    // NoMod is the largest Key and would index far outside named_at_.
    if (key == NoMod) {
        return {};
    }
    return std::span<const Position>(named_.data() + named_at_[key], named_at_[key + 1] - named_at_[key]);
}

bool PlanIndex::HasKey(Position at, Key key) const {
    const std::span<const Key> keys = Span(own_keys_, facts_[at].keys);
    return key != NoMod && std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool PlanIndex::NamedBy(std::span<const Key> slugs, Position at) const {
    return std::any_of(slugs.begin(), slugs.end(), [&](Key key) { return HasKey(at, key); });
}

bool PlanIndex::IsHinted(Position of, Position other) const {
    // Works on the ascending list positions FollowGroup stored; false for a mod whose group has
    // not been through it.
    return std::binary_search(hinted_[of].begin(), hinted_[of].end(), other);
}

std::vector<Position> PlanIndex::ConflictPartners(Position at) {
    // The first call turns the declared conflicts round, so that a mod also finds those who name
    // it without reading every mod's conflicts again.
    if (!conflicts_indexed_) {
        conflicts_indexed_ = true;
        conflicted_by_.resize(mods_.size());
        for (Position by = 0; by < mods_.size(); ++by) {
            for (Key key : ConflictKeys(by)) {
                for (Position named : Named(key)) {
                    conflicted_by_[named].push_back(by);
                }
            }
        }
    }
    std::vector<Position> partners = conflicted_by_[at];
    for (Key key : ConflictKeys(at)) {
        for (Position named : Named(key)) {
            partners.push_back(named);
        }
    }
    // A pair declared on both sides would appear twice, and a mod whose conflict slug matches its
    // own key would be its own partner; both are removed here.
    SortUnique(partners);
    partners.erase(std::remove(partners.begin(), partners.end(), at), partners.end());
    return partners;
}

void PlanIndex::FollowGroup(std::span<const Position> members) {
    const std::size_t count = members.size();
    // Works in positions within the group; `local` maps list positions to them.
    std::vector<Position>& local = local_;
    // Between calls each entry is Unset, so only the members' entries need writing.
    local.resize(mods_.size(), Unset);
    for (Position l = 0; l < count; ++l) {
        local[members[l]] = l;
    }
    const auto each_named = [&](Key key, Position self, auto&& take) {
        for (Position at : Named(key)) {
            // Drops the mod itself and mods of other groups, so every edge built below joins two
            // different members.
            if (at != self && local[at] != Unset) {
                take(local[at]);
            }
        }
    };

    Graph needs(count);
    Graph hinted(count);
    bool any_hint = false;
    for (Position l = 0; l < count; ++l) {
        const Position self = members[l];
        for (const Needed& needed : Requirements(self)) {
            each_named(needed.key, self, [&](Position other) { needs[l].push_back(other); });
        }
        for (Key key : AfterKeys(self)) {
            each_named(key, self, [&](Position other) { hinted[l].push_back(other); });
        }
        for (Key key : BeforeKeys(self)) {
            // "Before" is stored turned round: if this mod wants to load before `other`, then
            // `other` follows this mod. Both kinds of hint thus become one kind of edge, from the
            // later mod to the earlier.
            each_named(key, self, [&](Position other) { hinted[other].push_back(l); });
        }
        any_hint = any_hint || !AfterKeys(self).empty() || !BeforeKeys(self).empty();
    }
    for (Position l = 0; l < count; ++l) {
        SortUnique(needs[l]);
    }

    if (any_hint) {
        // A hint whose earlier mod needs the later one, directly or through others, runs against a
        // need and is dropped. Reachability through needs comes from the components' closure.
        Position components = 0;
        const std::vector<Position> component = Components(needs, components);
        // One bit per component, rounded up to whole words: 64 components take one word, 65 take
        // two.
        const std::size_t words = (components + 63) / 64;
        std::vector<std::uint64_t> reach;
        const auto reaches = [&](Position from, Position to) {
            const Position c = component[from];
            const Position d = component[to];
            // Mods in one component need each other through some path. That is tested apart
            // because a row does not hold its own component's bit.
            return c == d || ((reach[c * words + d / 64] >> (d % 64)) & 1) != 0;
        };
        bool closure_made = false;
        for (Position l = 0; l < count; ++l) {
            SortUnique(hinted[l]);
            if (hinted[l].empty()) {
                continue;
            }
            if (!closure_made) {
                closure_made = true;
                std::vector<std::vector<Position>> members_of(components);
                for (Position node = 0; node < count; ++node) {
                    members_of[component[node]].push_back(node);
                }
                reach.assign(static_cast<std::size_t>(components) * words, 0);
                // Ascending order is required: needs lead only to lower component numbers, so the
                // row of `d` is complete when it is merged into the row of `c`.
                for (Position c = 0; c < components; ++c) {
                    std::uint64_t* row = &reach[c * words];
                    for (Position node : members_of[c]) {
                        for (Position to : needs[node]) {
                            const Position d = component[to];
                            if (d == c) {
                                continue;
                            }
                            row[d / 64] |= std::uint64_t{1} << (d % 64);
                            const std::uint64_t* below = &reach[d * words];
                            for (std::size_t w = 0; w < words; ++w) {
                                row[w] |= below[w];
                            }
                        }
                    }
                }
            }
            std::erase_if(hinted[l], [&](Position other) { return reaches(other, l); });
        }

        // Circles of hints (with needs) lie inside one component of the graph of both; each is broken
        // by dropping hints in name order. A path that closes a circle never leaves its component.
        Graph both(count);
        for (Position l = 0; l < count; ++l) {
            std::set_union(needs[l].begin(), needs[l].end(), hinted[l].begin(), hinted[l].end(),
                           std::back_inserter(both[l]));
        }
        Position circles = 0;
        const std::vector<Position> circle = Components(both, circles);
        bool any_circle = false;
        for (Position l = 0; l < count && !any_circle; ++l) {
            // A hint with both ends in one component lies on a circle. Circles made of needs alone
            // do not count here and are left in place.
            any_circle = std::any_of(hinted[l].begin(), hinted[l].end(),
                                     [&](Position other) { return circle[other] == circle[l]; });
        }
        if (any_circle) {
            const auto by_name = [&](Position a, Position b) {
                return NameRank(members[a]) < NameRank(members[b]);
            };
            std::vector<Position> order(count);
            for (Position l = 0; l < count; ++l) {
                order[l] = l;
            }
            std::stable_sort(order.begin(), order.end(), by_name);
            std::vector<Position> seen(count, Unset);
            std::vector<Position> stack;
            // Searches the needs and the hints still kept, so hints dropped earlier no longer
            // count. `walk` is a fresh stamp for each search, which saves clearing `seen` every
            // time.
            const auto reaches_now = [&](Position from, Position to, Position walk) {
                stack.assign(1, from);
                seen[from] = walk;
                while (!stack.empty()) {
                    const Position node = stack.back();
                    stack.pop_back();
                    for (const Graph* edges : {&needs, &hinted}) {
                        for (Position next : (*edges)[node]) {
                            if (next == to) {
                                return true;
                            }
                            if (seen[next] != walk && circle[next] == circle[to]) {
                                seen[next] = walk;
                                stack.push_back(next);
                            }
                        }
                    }
                }
                return false;
            };
            std::vector<Position> removed;
            Position walk = 0;
            for (Position mod : order) {
                // A copy, since the loop erases from hinted[mod].
                std::vector<Position> hints = hinted[mod];
                std::stable_sort(hints.begin(), hints.end(), by_name);
                for (Position hint : hints) {
                    // Example: A after B, B after C, C after A. A comes first by name; B leads
                    // through C back to A, so A's hint is dropped. The hints of B and C no longer
                    // close a circle and stay, giving A, C, B.
                    if (circle[hint] == circle[mod] && reaches_now(hint, mod, walk++)) {
                        std::erase(hinted[mod], hint);
                        removed.push_back(mod);
                        removed.push_back(hint);
                    }
                }
            }
            if (!removed.empty()) {
                SortUnique(removed);
                std::vector<std::string_view> names;
                names.reserve(removed.size());
                for (Position l : removed) {
                    names.push_back(mods_[members[l]]->name);
                }
                ModPlan::LogCircleOf(std::move(names));
            }
        }
    }

    // Local positions keep the members' list order, so the sets stay sorted in list positions.
    for (Position l = 0; l < count; ++l) {
        for (Position& other : needs[l]) {
            other = members[other];
        }
        for (Position& other : hinted[l]) {
            other = members[other];
        }
        needs_[members[l]] = std::move(needs[l]);
        hinted_[members[l]] = std::move(hinted[l]);
        // Reset for the next group, which would otherwise take these mods for its own members.
        local_[members[l]] = Unset;
    }
}

}  // namespace qw
