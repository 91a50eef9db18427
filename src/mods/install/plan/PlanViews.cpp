/*
 * Answers questions about a planned mod list by turning each mod into its position and working on
 * positions and name keys from there. The constructor numbers the tag groups and builds the index.
 * PositionOf then maps a caller's mod to its place, and ProviderAt picks who fulfils a
 * requirement, which NeededBy and NeededClosure build on. NeedsOf and NeedsWithout share one
 * template that differs only in which providers it passes over. Two answers are worked out late
 * and kept: the reverse needs on the first NeededBy, and a tag group's follows on the first
 * HintsOf for that group.
 */
#include "mods/install/plan/PlanViews.h"

#include <algorithm>
#include <utility>

#include "mods/install/plan/ModPlan.h"
#include "mods/site/catalogue/ModMerge.h"

namespace qw {

namespace {

using Position = PlanIndex::Position;

// The pointers aim at the elements of the list itself, in the same order, so a position in the
// index is also a position in mods_.
std::vector<const InstalledMod*> ModsOf(std::span<const PlannedMod> mods) {
    std::vector<const InstalledMod*> pointers;
    pointers.reserve(mods.size());
    for (const PlannedMod& mod : mods) {
        pointers.push_back(&mod.mod);
    }
    return pointers;
}

// Each mod's group: the place of its tag text among the distinct tags of the list.
std::vector<std::uint32_t> GroupsOf(std::span<const PlannedMod> mods, std::vector<std::string_view>& tags) {
    std::vector<std::uint32_t> groups;
    groups.reserve(mods.size());
    for (const PlannedMod& mod : mods) {
        // Group numbers follow first appearance: the tags Framework, Regular, Framework, Data give
        // the groups 0, 1, 0, 2 and leave three entries in `tags`. The entries are views of the
        // mods' own tag text, so they hold only as long as the list does.
        auto found = std::find(tags.begin(), tags.end(), mod.tag);
        if (found == tags.end()) {
            tags.push_back(mod.tag);
            found = tags.end() - 1;
        }
        groups.push_back(static_cast<std::uint32_t>(found - tags.begin()));
    }
    return groups;
}

}  // namespace

// The order of the members in the class matters here: build_ is read from build_version_, and
// GroupsOf fills tags_ while index_ is being made, so both sources must be declared before their
// users.
PlanViews::PlanViews(std::span<const PlannedMod> mods, std::string_view framework_version)
    : mods_(mods), build_version_(ModPlan::BuildVersion(framework_version)),
      build_(ModMerge::VersionNumbers(build_version_)), index_(ModsOf(mods), GroupsOf(mods, tags_)) {
    // Sized here and not in the initialiser list, because the number of groups is known only once
    // GroupsOf has run.
    followed_.assign(tags_.size(), 0);
}

PlanViews::Position PlanViews::PositionOf(const PlannedMod& mod) const {
    // A mod that is an element of the list is found by its address, without comparing whole
    // records.
    if (!mods_.empty() && &mod >= mods_.data() && &mod < mods_.data() + mods_.size()) {
        return static_cast<Position>(&mod - mods_.data());
    }
    // A copy is looked up by value. Equal mods have equal names, so only the mods filed under that
    // name's key need comparing. Of several equal mods, the first one Named yields is taken.
    for (Position at : index_.Named(index_.KeyOf(mod.mod.name))) {
        if (mods_[at] == mod) {
            return at;
        }
    }
    return PlanIndex::None;
}

// Whether the provider is on plays no part, so a mod that is off can be the answer. With None as
// `needing`, no position is left out.
PlanViews::Position PlanViews::ProviderAt(Position needing, PlanIndex::Key key) const {
    for (Position at : index_.Named(key)) {
        if (at != needing) {
            return at;
        }
    }
    return PlanIndex::None;
}

template <class Run>
void PlanViews::ForRequirements(const PlannedMod& mod, Position at, const Run& run) const {
    // A mod of the list has its requirements ready in the index. For one outside it they are
    // worked out into a local vector, so `run` must not keep a reference to what it is given.
    // Either way `k` is also the place in the mod's own requirements, which NeedsSkipping relies
    // on.
    if (at != PlanIndex::None) {
        const std::span<const PlanIndex::Needed> needed = index_.Requirements(at);
        for (std::size_t k = 0; k < needed.size(); ++k) {
            run(k, needed[k]);
        }
        return;
    }
    const std::vector<PlanIndex::Needed> needed = index_.RequirementsOf(mod.mod);
    for (std::size_t k = 0; k < needed.size(); ++k) {
        run(k, needed[k]);
    }
}

const PlannedMod* PlanViews::Provider(const PlannedMod& needing, const ModRequirement& requirement) const {
    const Position at = ProviderAt(PositionOf(needing), index_.KeyOf(requirement.name));
    return at == PlanIndex::None ? nullptr : &mods_[at];
}

template <class Skip>
std::vector<ModNeed> PlanViews::NeedsSkipping(const PlannedMod& mod, Position self, const Skip& skip) const {
    std::vector<ModNeed> needs;
    needs.reserve(mod.mod.requirements->size());
    ForRequirements(mod, self, [&](std::size_t k, const PlanIndex::Needed& needed) {
        const ModRequirement& requirement = (*mod.mod.requirements)[k];
        // The framework is judged by the build version and not by a mod of the list, so it is
        // never Missing or Off. A requirement without a version is met by any build.
        if (needed.framework) {
            const bool older = !requirement.version.empty() &&
                               ModMerge::VersionComparer::Instance.Compare(build_, index_.NumbersOf(requirement.version)) < 0;
            needs.push_back({std::string(ModPlan::FrameworkTitle), requirement.version,
                             std::string(older ? ModNeed::OlderVersion : ModNeed::Met), build_version_, ""});
            return;
        }
        // ProviderAt cannot serve here, since the search must go on past a skipped mod to the next
        // one with the key.
        Position at = PlanIndex::None;
        for (Position named : index_.Named(needed.key)) {
            if (named != self && !skip(named)) {
                at = named;
                break;
            }
        }
        if (at == PlanIndex::None) {
            needs.push_back({requirement.name, requirement.version, std::string(ModNeed::Missing), "", ""});
            return;
        }
        const PlannedMod& provider = mods_[at];
        // The checks run from the gravest down: a provider that is off is told as Off even when it
        // is also too old. A requirement without a version, or a provider whose version is "?", is
        // not compared and counts as met.
        std::string_view state = ModNeed::Met;
        if (!provider.on) {
            state = ModNeed::Off;
        } else if (!requirement.version.empty() && provider.mod.version != "?" &&
                   index_.Older(provider.mod.version, requirement.version)) {
            state = ModNeed::OlderVersion;
        }
        needs.push_back({provider.mod.Title(), requirement.version, std::string(state), provider.mod.version,
                         provider.mod.name});
    });
    return needs;
}

std::vector<ModNeed> PlanViews::NeedsOf(const PlannedMod& mod) const {
    return NeedsSkipping(mod, PositionOf(mod), [](Position) { return false; });
}

std::vector<ModNeed> PlanViews::NeedsWithout(const PlannedMod& mod, std::string_view website_id) const {
    // The position is None because the mod is not in the list, which also makes its requirements
    // be worked out afresh. Mods with no website match stay possible providers.
    return NeedsSkipping(mod, PlanIndex::None, [&](Position at) {
        const InstalledMod& other = mods_[at].mod;
        return other.known && other.known->id == website_id;
    });
}

bool PlanViews::ProvidedWithout(const std::string& key, std::string_view website_id) const {
    const auto found = index_.KeyOfKey(key);
    for (Position at : index_.Named(found)) {
        const InstalledMod& other = mods_[at].mod;
        // One mod that is unmatched, or matched to another id, is enough. It counts even when it
        // is off.
        if (!other.known || other.known->id != website_id) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> PlanViews::NeededBy(const PlannedMod& mod) {
    const Position self = PositionOf(mod);
    if (self == PlanIndex::None) {
        return {};
    }
    // The reverse table is made for the whole list in one pass, so later calls only read their own
    // row.
    if (!needed_by_made_) {
        needed_by_made_ = true;
        needed_by_.resize(mods_.size());
        for (Position other = 0; other < mods_.size(); ++other) {
            if (!mods_[other].on) {
                continue;
            }
            for (const PlanIndex::Needed& needed : index_.Requirements(other)) {
                const Position provider = ProviderAt(other, needed.key);
                // Two requirements of one mod can lead to the same provider. Positions are visited
                // in rising order, so a repeat can only be the last entry: if mod 4 needs mod 1
                // twice, row 1 gets a single 4.
                if (provider != PlanIndex::None &&
                    (needed_by_[provider].empty() || needed_by_[provider].back() != other)) {
                    needed_by_[provider].push_back(other);
                }
            }
        }
    }
    std::vector<std::string> titles;
    titles.reserve(needed_by_[self].size());
    for (Position other : needed_by_[self]) {
        titles.push_back(mods_[other].mod.Title());
    }
    return titles;
}

std::vector<const PlannedMod*> PlanViews::NeededClosure(std::span<const PlannedMod> roots) const {
    std::vector<std::pair<const PlannedMod*, Position>> queue;
    queue.reserve(roots.size());
    for (const PlannedMod& root : roots) {
        queue.emplace_back(&root, PositionOf(root));
    }
    std::vector<char> reached(mods_.size(), 0);
    std::vector<const PlannedMod*> result;
    // The queue grows while it is walked, so the loop goes by index and copies the entry out
    // first; a reference into it could dangle after emplace_back.
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const PlannedMod* mod = queue[next].first;
        const Position at = queue[next].second;
        ForRequirements(*mod, at, [&](std::size_t, const PlanIndex::Needed& needed) {
            const Position provider = ProviderAt(at, needed.key);
            // Marking a provider as it is queued ends circles. Roots are not marked, so a root
            // that another mod needs is in the result too: with A and B needing each other and A
            // as the root, the result is B, then A.
            if (provider != PlanIndex::None && !reached[provider]) {
                reached[provider] = 1;
                result.push_back(&mods_[provider]);
                queue.emplace_back(&mods_[provider], provider);
            }
        });
    }
    return result;
}

std::vector<ModHint> PlanViews::HintsOf(const PlannedMod& mod) {
    const Position self = PositionOf(mod);
    if (self == PlanIndex::None) {
        return {};
    }
    const std::uint32_t group = index_.Group(self);
    // The follows of a group must be made before IsHinted is asked about its mods. The flag keeps
    // that to once per tag, whichever mod of the group is asked about first.
    if (!followed_[group]) {
        followed_[group] = 1;
        std::vector<Position> members;
        for (Position at = 0; at < mods_.size(); ++at) {
            if (index_.Group(at) == group) {
                members.push_back(at);
            }
        }
        index_.FollowGroup(members);
    }
    std::vector<Position> others;
    for (const std::span<const PlanIndex::Key> keys : {index_.AfterKeys(self), index_.BeforeKeys(self)}) {
        for (PlanIndex::Key key : keys) {
            for (Position at : index_.Named(key)) {
                if (at != self && index_.Group(at) == group) {
                    others.push_back(at);
                }
            }
        }
    }
    // One mod can be named by several keys or by both lists, so the positions are sorted and
    // repeats dropped. The hints therefore come out in load order.
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    std::vector<ModHint> hints;
    for (Position other : others) {
        // Each other mod gives at most one hint, with After tried before Before. The last value
        // tells whether the present order already agrees: for a mod at 5 and another at 2, After
        // gives true and Before gives false.
        if (index_.NamedBy(index_.AfterKeys(self), other) && index_.IsHinted(self, other)) {
            hints.push_back({std::string(ModHint::After), &mods_[other], other < self});
        } else if (index_.NamedBy(index_.BeforeKeys(self), other) && index_.IsHinted(other, self)) {
            hints.push_back({std::string(ModHint::Before), &mods_[other], self < other});
        }
    }
    return hints;
}

std::vector<const PlannedMod*> PlanViews::ConflictPartners(const PlannedMod& mod) {
    const Position self = PositionOf(mod);
    if (self == PlanIndex::None) {
        return {};
    }
    const std::vector<Position> partners = index_.ConflictPartners(self);
    std::vector<const PlannedMod*> found;
    found.reserve(partners.size());
    for (Position at : partners) {
        found.push_back(&mods_[at]);
    }
    return found;
}

const SiteConflict* PlanViews::ConflictBetween(const PlannedMod& one, const PlannedMod& other) const {
    const Position first = PositionOf(one);
    const Position second = PositionOf(other);
    if (first == PlanIndex::None || second == PlanIndex::None) {
        return nullptr;
    }
    // The conflict keys of a mod are those of its notes' conflicts, in their order.
    const auto declared = [&](Position by, Position named) -> const SiteConflict* {
        const std::span<const PlanIndex::Key> keys = index_.ConflictKeys(by);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (index_.HasKey(named, keys[k])) {
                return &(*mods_[by].mod.notes->conflicts)[k];
            }
        }
        return nullptr;
    };
    // The order of the arguments decides which record is returned when both mods name each other.
    const SiteConflict* conflict = declared(first, second);
    return conflict != nullptr ? conflict : declared(second, first);
}

}  // namespace qw
