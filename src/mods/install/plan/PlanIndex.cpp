#include "mods/install/plan/PlanIndex.h"

#include <algorithm>
#include <string_view>

#include "mods/install/plan/ModPlan.h"
#include "mods/local/PatchFolder.h"
#include "mods/records/ModRequirement.h"

namespace qw {

namespace {

using Position = PlanIndex::Position;
using Graph = std::vector<std::vector<Position>>;

constexpr Position Unset = PlanIndex::None;

void SortUnique(std::vector<Position>& items) {
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

std::vector<std::string> KeysOf(const RecordList<std::string>& slugs) {
    std::vector<std::string> keys;
    keys.reserve(slugs->size());
    for (const std::string& slug : *slugs) {
        keys.push_back(ModRequirement::KeyOf(slug));
    }
    return keys;
}

// The strongly connected components of a graph, numbered in the order Tarjan's walk closes them: a
// component is closed after every component it reaches, so an edge between two components always runs
// from a higher number to a lower one. Gives each node's component and the number of components.
std::vector<Position> Components(const Graph& graph, Position& count) {
    const std::size_t n = graph.size();
    std::vector<Position> order(n, Unset);
    std::vector<Position> low(n, 0);
    std::vector<Position> component(n, Unset);
    std::vector<Position> stack;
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
                const Position to = graph[node][edge++];
                if (order[to] == Unset) {
                    order[to] = low[to] = next++;
                    stack.push_back(to);
                    walk.emplace_back(to, 0);
                } else if (component[to] == Unset) {
                    low[node] = std::min(low[node], order[to]);
                }
                continue;
            }
            const Position done = node;
            walk.pop_back();
            if (!walk.empty()) {
                low[walk.back().first] = std::min(low[walk.back().first], low[done]);
            }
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

PlanIndex::PlanIndex(std::vector<const InstalledMod*> mods, std::vector<std::uint32_t> groups)
    : mods_(std::move(mods)), groups_(std::move(groups)), facts_(mods_.size()), needs_(mods_.size()),
      hinted_(mods_.size()) {
    std::vector<std::pair<std::string, Position>> pairs;
    pairs.reserve(mods_.size() * 2);
    for (Position at = 0; at < mods_.size(); ++at) {
        const InstalledMod& mod = *mods_[at];
        Facts& facts = facts_[at];
        for (const std::string& key : mod.Keys()) {
            facts.keys.push_back(key);
            pairs.emplace_back(key, at);
        }
        facts.requirements.reserve(mod.requirements->size());
        for (const ModRequirement& requirement : *mod.requirements) {
            facts.requirements.push_back(ModRequirement::KeyOf(requirement.name));
        }
        if (mod.notes) {
            facts.after = KeysOf(mod.notes->load_after);
            facts.before = KeysOf(mod.notes->load_before);
            facts.conflicts.reserve(mod.notes->conflicts->size());
            for (const SiteConflict& conflict : *mod.notes->conflicts) {
                facts.conflicts.push_back(ModRequirement::KeyOf(conflict.slug));
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    keys_.reserve(pairs.size());
    positions_.reserve(pairs.size());
    for (auto& [key, at] : pairs) {
        keys_.push_back(std::move(key));
        positions_.push_back(at);
    }
}

std::span<const Position> PlanIndex::Named(std::string_view key) const {
    const auto first = std::lower_bound(keys_.begin(), keys_.end(), key,
                                        [](const std::string& a, std::string_view b) { return a < b; });
    auto last = first;
    while (last != keys_.end() && *last == key) {
        ++last;
    }
    return std::span<const Position>(positions_.data() + (first - keys_.begin()),
                                     static_cast<std::size_t>(last - first));
}

bool PlanIndex::HasKey(Position at, std::string_view key) const {
    const std::vector<std::string>& keys = facts_[at].keys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool PlanIndex::NamedBy(const std::vector<std::string>& slug_keys, Position at) const {
    return std::any_of(slug_keys.begin(), slug_keys.end(), [&](const std::string& key) { return HasKey(at, key); });
}

bool PlanIndex::IsHinted(Position of, Position other) const {
    return std::binary_search(hinted_[of].begin(), hinted_[of].end(), other);
}

std::vector<Position> PlanIndex::After(Position at) const {
    std::vector<Position> after;
    after.reserve(needs_[at].size() + hinted_[at].size());
    std::set_union(needs_[at].begin(), needs_[at].end(), hinted_[at].begin(), hinted_[at].end(),
                   std::back_inserter(after));
    return after;
}

std::vector<Position> PlanIndex::ConflictPartners(Position at) {
    if (!conflicts_indexed_) {
        conflicts_indexed_ = true;
        conflicted_by_.resize(mods_.size());
        for (Position by = 0; by < mods_.size(); ++by) {
            for (const std::string& key : facts_[by].conflicts) {
                for (Position named : Named(key)) {
                    conflicted_by_[named].push_back(by);
                }
            }
        }
    }
    std::vector<Position> partners = conflicted_by_[at];
    for (const std::string& key : facts_[at].conflicts) {
        for (Position named : Named(key)) {
            partners.push_back(named);
        }
    }
    SortUnique(partners);
    partners.erase(std::remove(partners.begin(), partners.end(), at), partners.end());
    return partners;
}

void PlanIndex::FollowGroup(std::span<const Position> members) {
    const std::size_t count = members.size();
    // Works in positions within the group; `local` maps list positions to them.
    std::vector<Position> local(mods_.size(), Unset);
    for (Position l = 0; l < count; ++l) {
        local[members[l]] = l;
    }
    const auto each_named = [&](const std::string& key, Position self, auto&& take) {
        for (Position at : Named(key)) {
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
        for (const std::string& key : facts_[self].requirements) {
            each_named(key, self, [&](Position other) { needs[l].push_back(other); });
        }
        for (const std::string& key : facts_[self].after) {
            each_named(key, self, [&](Position other) { hinted[l].push_back(other); });
        }
        for (const std::string& key : facts_[self].before) {
            each_named(key, self, [&](Position other) { hinted[other].push_back(l); });
        }
        any_hint = any_hint || !facts_[self].after.empty() || !facts_[self].before.empty();
    }
    for (Position l = 0; l < count; ++l) {
        SortUnique(needs[l]);
    }

    if (any_hint) {
        // A hint whose earlier mod needs the later one, directly or through others, runs against a
        // need and is dropped. Reachability through needs comes from the components' closure.
        Position components = 0;
        const std::vector<Position> component = Components(needs, components);
        const std::size_t words = (components + 63) / 64;
        std::vector<std::uint64_t> reach;
        const auto reaches = [&](Position from, Position to) {
            const Position c = component[from];
            const Position d = component[to];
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
            any_circle = std::any_of(hinted[l].begin(), hinted[l].end(),
                                     [&](Position other) { return circle[other] == circle[l]; });
        }
        if (any_circle) {
            const auto by_name = [&](Position a, Position b) {
                return PatchFolder::NameLess{}(mods_[members[a]]->name, mods_[members[b]]->name);
            };
            std::vector<Position> order(count);
            for (Position l = 0; l < count; ++l) {
                order[l] = l;
            }
            std::stable_sort(order.begin(), order.end(), by_name);
            std::vector<Position> seen(count, Unset);
            std::vector<Position> stack;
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
                std::vector<Position> hints = hinted[mod];
                std::stable_sort(hints.begin(), hints.end(), by_name);
                for (Position hint : hints) {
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
        const Position self = members[l];
        needs_[self].clear();
        hinted_[self].clear();
        for (Position other : needs[l]) {
            needs_[self].push_back(members[other]);
        }
        for (Position other : hinted[l]) {
            hinted_[self].push_back(members[other]);
        }
    }
}

}  // namespace qw
