// Random plans checked for the plan's invariants and against a plain, slow reference of the planning
// rules (every pair scanned, lists shifted on insertion) that the indexed plan must agree with.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mods/install/plan/ModPlan.h"
#include "mods/install/plan/PlanMods.h"
#include "mods/install/plan/PlanViews.h"
#include "mods/local/ModTag.h"
#include "mods/site/catalogue/ModMerge.h"
#include "support/GameFolderFixture.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::PlanMod;
using Texts = std::vector<std::string>;
using Mods = std::vector<InstalledMod>;
using Set = std::set<std::size_t>;

// Both sides are reduced to keys, so a requirement matches any of the mod's keys whatever its
// spelling.
bool Provides(const InstalledMod& mod, const ModRequirement& requirement) {
    return mod.Keys().contains(ModRequirement::KeyOf(requirement.name));
}

// A null list, as AfterOf and BeforeOf give for a mod without notes, names nothing.
bool NamedBy(const RecordList<std::string>* slugs, const InstalledMod& mod) {
    return slugs != nullptr && ModPlan::Names(slugs->get(), mod);
}

const RecordList<std::string>* AfterOf(const InstalledMod& mod) {
    return mod.notes ? &mod.notes->load_after : nullptr;
}
const RecordList<std::string>* BeforeOf(const InstalledMod& mod) {
    return mod.notes ? &mod.notes->load_before : nullptr;
}

bool NameLess(const InstalledMod& a, const InstalledMod& b) {
    return PatchFolder::NameLess{}(a.name, b.name);
}

// The follows of one group by its positions, as the rules say them.
struct RefFollows {
    // needs[m] holds every position in the group that provides something m requires, not only the
    // first provider.
    std::vector<Set> needs;
    // hinted[m] holds the positions m should follow because of hints, without those that go
    // against a need or close a circle.
    std::vector<Set> hinted;
    Set After(std::size_t m) const {
        Set after = needs[m];
        after.insert(hinted[m].begin(), hinted[m].end());
        return after;
    }
};

// Depth-first walk along `after`. The target is tested on each step taken and not on the start, so
// from == to is true only if a path really leads back. `seen` puts each node on the stack once,
// which ends the walk on circles.
bool RefReaches(std::size_t from, std::size_t to, const std::function<Set(std::size_t)>& after) {
    std::set<std::size_t> seen{from};
    std::vector<std::size_t> stack{from};
    while (!stack.empty()) {
        const std::size_t node = stack.back();
        stack.pop_back();
        for (std::size_t next : after(node)) {
            if (next == to) {
                return true;
            }
            if (seen.insert(next).second) {
                stack.push_back(next);
            }
        }
    }
    return false;
}

std::vector<std::size_t> ByName(const Mods& group) {
    std::vector<std::size_t> order(group.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The sort is stable, so mods whose names compare equal keep their installed order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return NameLess(group[a], group[b]); });
    return order;
}

// Works in three passes that must keep this order: all needs first, then the hints that no need
// contradicts, then the removal of hints that close a circle. The later passes walk over the
// complete result of the earlier ones.
RefFollows RefFollowsOf(const Mods& group) {
    const std::size_t n = group.size();
    RefFollows f{std::vector<Set>(n), std::vector<Set>(n)};
    for (std::size_t m = 0; m < n; ++m) {
        for (std::size_t o = 0; o < n; ++o) {
            // A mod that provides its own requirement does not follow itself.
            if (o == m) {
                continue;
            }
            for (const ModRequirement& requirement : *group[m].requirements) {
                if (Provides(group[o], requirement)) {
                    f.needs[m].insert(o);
                }
            }
        }
    }
    for (std::size_t m = 0; m < n; ++m) {
        for (std::size_t o = 0; o < n; ++o) {
            // A hint can come from either end: m asks to load after o, or o asks to load before m.
            // It is dropped when o already depends on m through needs: with "A after B" and "B
            // needs A", B reaches A, so A gets no hint on B.
            if (o != m && (NamedBy(AfterOf(group[m]), group[o]) || NamedBy(BeforeOf(group[o]), group[m])) &&
                !RefReaches(o, m, [&](std::size_t x) { return f.needs[x]; })) {
                f.hinted[m].insert(o);
            }
        }
    }
    // Going by name decides which hint of a circle is given up, and each removal counts for the
    // checks after it. With A after C, B after A and C after B, A comes first: C reaches A through
    // B, so A loses its hint. A then follows nothing, and the hints of B and C stay.
    for (std::size_t m : ByName(group)) {
        // Walks a sorted copy, because the loop erases from the set itself.
        std::vector<std::size_t> hints(f.hinted[m].begin(), f.hinted[m].end());
        std::stable_sort(hints.begin(), hints.end(), [&](std::size_t a, std::size_t b) { return NameLess(group[a], group[b]); });
        for (std::size_t h : hints) {
            if (RefReaches(h, m, [&](std::size_t x) { return f.After(x); })) {
                f.hinted[m].erase(h);
            }
        }
    }
    return f;
}

// Places one mod at a time, looking through the remaining names from the start after every pick. A
// mod free of needs and hints is preferred, then one free of needs, then simply the first name.
// With A and B needing each other and C after A, C goes first, then A, then B.
std::vector<std::size_t> RefDefaultOrder(const Mods& group, const RefFollows& f) {
    std::vector<std::size_t> remaining = ByName(group);
    std::vector<std::size_t> order;
    // True when everything in the set is already placed, and so also for an empty set.
    const auto none_left = [&](const Set& set) {
        return std::none_of(set.begin(), set.end(), [&](std::size_t x) {
            return std::find(remaining.begin(), remaining.end(), x) != remaining.end();
        });
    };
    while (!remaining.empty()) {
        // Erasing keeps `remaining` in name order, so the first match is also the first name among
        // the free mods.
        auto pick = std::find_if(remaining.begin(), remaining.end(), [&](std::size_t m) { return none_left(f.After(m)); });
        // Hints give way before needs do: this second search ignores them.
        if (pick == remaining.end()) {
            pick = std::find_if(remaining.begin(), remaining.end(), [&](std::size_t m) { return none_left(f.needs[m]); });
        }
        // Reached only when every remaining mod waits for another one, so the needs go round in a
        // circle. Taking the first name breaks it and guarantees that the loop ends.
        if (pick == remaining.end()) {
            pick = remaining.begin();
        }
        order.push_back(*pick);
        remaining.erase(pick);
    }
    return order;
}

// Keeps the stored mods in their order and inserts the others in default order. With A, B, C
// stored and X needing B, X lands at 2: A, B, X, C. If an unrelated W comes before X in the
// default order, W goes to the end at 3 and X is moved from 2 to 4, behind it.
std::vector<std::size_t> RefMerged(const std::vector<std::size_t>& stored, const std::vector<std::size_t>& by_default,
                                   const RefFollows& f) {
    std::vector<std::size_t> result = stored;
    long previous = -1;
    for (std::size_t mod : by_default) {
        if (std::find(stored.begin(), stored.end(), mod) != stored.end()) {
            continue;
        }
        // Signed positions, so that -1 can stand for "none found".
        long last = -1;
        long first = -1;
        // `last` ends as the last mod that the new one follows, `first` as the first mod that
        // follows the new one. Both are searched in `result`, so new mods inserted earlier count
        // too.
        for (long p = 0; p < static_cast<long>(result.size()); ++p) {
            if (f.After(mod).contains(result[p])) {
                last = p;
            }
            if (first < 0 && f.After(result[p]).contains(mod)) {
                first = p;
            }
        }
        // Right behind what the mod follows, else right before what follows it, else at the end.
        long position = last >= 0 ? last + 1 : first >= 0 ? first : static_cast<long>(result.size());
        // New mods keep their default order among themselves, unless a mod that must come after
        // this one stands at or before the previous insertion. If that follower stands later,
        // previous + 1 is still no further than its position, so the new mod lands in front of it.
        if ((first < 0 || first > previous) && position <= previous) {
            position = previous + 1;
        }
        result.insert(result.begin() + position, mod);
        previous = position;
    }
    return result;
}

struct RefPlan {
    // `sequence`, `on` and `tags` run in parallel: one index is the same mod in all three.
    Mods sequence;
    std::vector<bool> on;
    std::vector<std::string> tags;
    std::map<std::string, RefFollows> follows;  // by tag, over the group in installed order
    // The positions in `follows` count within these lists and not within `sequence`; IndexIn
    // translates between them.
    std::map<std::string, Mods> groups;
};

// Takes the choice of line and the tagging from ModPlan::LineOf and Tagged, and works out the
// follows, the default order and the merge a second time with the plain functions above.
RefPlan RefBuild(const Mods& installed, const std::vector<ModsIni::Line>& ini) {
    ModPlan::Lines lines;
    for (std::size_t k = 0; k < ini.size(); ++k) {
        // try_emplace leaves an earlier line of the same name alone, so the first one counts. k
        // remembers its place in the file for the sort of the stored mods.
        lines.try_emplace(ini[k].first, ini[k].second, k);
    }
    std::vector<ModPlan::TaggedMod> tagged;
    for (const InstalledMod& mod : installed) {
        tagged.push_back(ModPlan::Tagged(mod, ModPlan::LineOf(mod, lines, installed)));
    }
    RefPlan plan;
    for (std::string_view tag : ModTag::All) {
        Mods group;
        // The pointers stay valid because `tagged` is complete before this loop and does not grow
        // any more.
        std::vector<const ModPlan::TaggedMod*> members;
        for (const ModPlan::TaggedMod& t : tagged) {
            if (t.tag == tag) {
                group.push_back(t.mod);
                members.push_back(&t);
            }
        }
        const RefFollows f = RefFollowsOf(group);
        std::vector<std::size_t> stored;
        for (std::size_t i = 0; i < group.size(); ++i) {
            // Only a line under the mod's own name gives it a stored place. A mod that got its
            // state from another line through LineOf is merged in like a new one.
            if (lines.contains(group[i].name)) {
                stored.push_back(i);
            }
        }
        std::stable_sort(stored.begin(), stored.end(), [&](std::size_t a, std::size_t b) {
            return lines.find(group[a].name)->second.second < lines.find(group[b].name)->second.second;
        });
        for (std::size_t i : RefMerged(stored, RefDefaultOrder(group, f), f)) {
            plan.sequence.push_back(group[i]);
            plan.on.push_back(members[i]->on);
            plan.tags.push_back(std::string(tag));
        }
        plan.follows[std::string(tag)] = f;
        plan.groups[std::string(tag)] = group;
    }
    return plan;
}

// The mod must be in the list: a miss returns mods.size(), which is no valid index for `hinted`.
std::size_t IndexIn(const Mods& mods, const InstalledMod& mod) {
    return static_cast<std::size_t>(std::find(mods.begin(), mods.end(), mod) - mods.begin());
}

bool Older(const std::string& have, const std::string& wanted) {
    return ModMerge::CompareVersions(have, wanted) < 0;
}

bool IsFramework(const ModRequirement& requirement) {
    return ModRequirement::KeyOf(requirement.name) == ModRequirement::KeyOf(ModPlan::FrameworkName);
}

// Gives the texts in the order the plan must list them: first one at most for each requirement,
// then for each other mod that is on a conflict and a hint that is not kept. The caller asks only
// about mods that are on.
Texts RefWarnings(const RefPlan& plan, std::size_t i, const std::string& build) {
    const InstalledMod& mod = plan.sequence[i];
    const std::string version = ModPlan::BuildVersion(build);
    Texts out;
    for (const ModRequirement& r : *mod.requirements) {
        // The framework is no mod in the list, so it can only be too old, never missing, off or
        // out of order. For build "1.2.0-rc1" the version is 1.2.0, and a requirement of 2.0 gives
        // "version Quillwork 2.0".
        if (IsFramework(r)) {
            if (!r.version.empty() && Older(version, r.version)) {
                out.push_back("version Quillwork " + r.version);
            }
            continue;
        }
        std::size_t j = 0;
        // Stops at the first provider in load order other than the mod itself; reaching the end
        // means there is none.
        while (j < plan.sequence.size() && (j == i || !Provides(plan.sequence[j], r))) {
            ++j;
        }
        if (j == plan.sequence.size()) {
            out.push_back("missing " + r.name + " " + r.version);
        } else if (!plan.on[j]) {
            // The checks form a chain, so a provider that is both off and too old is reported only
            // as off. A provider with the version "?" is not compared and goes on to the order
            // check.
            out.push_back("off " + plan.sequence[j].name + " " + r.version);
        } else if (!r.version.empty() && plan.sequence[j].version != "?" && Older(plan.sequence[j].version, r.version)) {
            out.push_back("version " + plan.sequence[j].name + " " + r.version);
        } else if (j > i) {
            out.push_back("order " + plan.sequence[j].name + " " + r.version);
        }
    }
    // Tells whether `of` still follows `other` because of a hint. Tags load as separate groups, so
    // a hint across two tags never counts, and neither does one that RefFollowsOf dropped.
    const auto hinted = [&](const InstalledMod& of, const InstalledMod& other, const std::string& tag,
                            const std::string& other_tag) {
        if (tag != other_tag) {
            return false;
        }
        const Mods& group = plan.groups.at(tag);
        return plan.follows.at(tag).hinted[IndexIn(group, of)].contains(IndexIn(group, other));
    };
    for (std::size_t o = 0; o < plan.sequence.size(); ++o) {
        if (o == i || !plan.on[o]) {
            continue;
        }
        const InstalledMod& other = plan.sequence[o];
        if (const auto conflict = ModPlan::ConflictBetween(mod, other)) {
            out.push_back("conflict " + other.name + " " + conflict->note);
        }
        // The mod asked to load after the other one but stands before it.
        if (NamedBy(AfterOf(mod), other) && hinted(mod, other, plan.tags[i], plan.tags[o]) && i < o) {
            // A "before" hint is kept as a follow of the other mod, so the arguments and tags are
            // swapped here.
            out.push_back("loads_before " + other.name);
        } else if (NamedBy(BeforeOf(mod), other) && hinted(other, mod, plan.tags[o], plan.tags[i]) && i > o) {
            out.push_back("loads_after " + other.name);
        }
    }
    return out;
}

// Writes the plan's warnings in the form RefWarnings uses: a conflict carries its note, a hint
// only the name, the rest the wanted version. An empty version leaves a blank at the end on both
// sides.
Texts Texted(const RecordList<ModWarning>& warnings) {
    Texts texts;
    for (const ModWarning& w : *warnings) {
        std::string text = w.kind + " " + w.name;
        if (w.kind == ModWarning::Conflict) {
            text += " " + w.note;
        } else if (w.kind != ModWarning::LoadsBeforeHint && w.kind != ModWarning::LoadsAfterHint) {
            text += " " + w.version;
        }
        texts.push_back(text);
    }
    return texts;
}

// The views by their rules, scanning the whole list for every question.
Texts RefNeedsOf(const std::vector<PlannedMod>& mods, std::size_t i, const std::string& build) {
    Texts out;
    for (const ModRequirement& r : *mods[i].mod.requirements) {
        if (IsFramework(r)) {
            out.push_back(std::string("Quillwork ") + (!r.version.empty() && Older(ModPlan::BuildVersion(build), r.version) ? "version" : "on"));
            continue;
        }
        std::size_t j = 0;
        while (j < mods.size() && (j == i || !Provides(mods[j].mod, r))) {
            ++j;
        }
        if (j == mods.size()) {
            out.push_back(r.name + " missing");
        } else {
            // Load order plays no part in this state: a provider that is on and new enough is "on"
            // even if it loads after the mod that needs it.
            const std::string state = !mods[j].on ? "off"
                                      : !r.version.empty() && mods[j].mod.version != "?" && Older(mods[j].mod.version, r.version)
                                          ? "version"
                                          : "on";
            out.push_back(mods[j].mod.name + " " + state);
        }
    }
    return out;
}

// Returns a pointer into `mods`, or null without a provider. RefNeededBy compares it by address,
// so both must work on the same vector.
const PlannedMod* RefProvider(const std::vector<PlannedMod>& mods, std::size_t needing, const ModRequirement& r) {
    for (std::size_t j = 0; j < mods.size(); ++j) {
        if (j != needing && Provides(mods[j].mod, r)) {
            return &mods[j];
        }
    }
    return nullptr;
}

Texts RefNeededBy(const std::vector<PlannedMod>& mods, std::size_t i) {
    Texts out;
    for (std::size_t o = 0; o < mods.size(); ++o) {
        if (o == i || !mods[o].on) {
            continue;
        }
        for (const ModRequirement& r : *mods[o].mod.requirements) {
            // Only the first provider counts as needed; a later mod that matches the same
            // requirement does not.
            if (RefProvider(mods, o, r) == &mods[i]) {
                out.push_back(mods[o].mod.Title());
                // A mod with several requirements on this one is listed once.
                break;
            }
        }
    }
    return out;
}

Texts RefHintsOf(const std::vector<PlannedMod>& mods, std::size_t i) {
    // The group is collected in plan order here, so comparing two positions in it compares their
    // load order.
    Mods group;
    std::vector<std::size_t> at;
    for (std::size_t j = 0; j < mods.size(); ++j) {
        if (mods[j].tag == mods[i].tag) {
            group.push_back(mods[j].mod);
            at.push_back(j);
        }
    }
    const RefFollows f = RefFollowsOf(group);
    // i is always found, because its own tag put it into the group.
    const std::size_t a = static_cast<std::size_t>(std::find(at.begin(), at.end(), i) - at.begin());
    Texts out;
    for (std::size_t u = 0; u < group.size(); ++u) {
        if (u == a) {
            continue;
        }
        if (NamedBy(AfterOf(group[a]), group[u]) && f.hinted[a].contains(u)) {
            out.push_back("after " + group[u].name + (u < a ? " kept" : " broken"));
        } else if (NamedBy(BeforeOf(group[a]), group[u]) && f.hinted[u].contains(a)) {
            // The hint belongs to this mod, but the follow it makes is stored with the other one,
            // hence hinted[u].
            out.push_back("before " + group[u].name + (a < u ? " kept" : " broken"));
        }
    }
    return out;
}

struct RandomPlan {
    Mods installed;
    std::vector<ModsIni::Line> ini;
};

// `count` mods with names of mixed case, requirements (`acyclic`: only on mods earlier in the list),
// hints, conflicts and tags; `lines` > 0 writes that many Mods.ini lines in a shuffled order.
RandomPlan MakeRandom(std::mt19937& random, std::size_t count, bool acyclic, std::size_t lines) {
    // `below` must not be 0, as it is the divisor.
    const auto pick = [&](std::size_t below) { return static_cast<std::size_t>(random() % below); };
    static const char* const prefixes[] = {"a", "B", "c", "D", "e"};
    static const char* const versions[] = {"", "1", "1.2", "2.0", "0.5", "?"};
    static const char* const tags[] = {"", "Framework", "Title", "Regular", "Data", "regular"};
    Texts names;
    for (std::size_t i = 0; i < count; ++i) {
        // The number keeps the names unique whatever the prefix, and the mixed case tests that
        // sorting by name ignores it.
        names.push_back(std::string(prefixes[pick(5)]) + std::to_string(i));
    }
    // A slug that names mod i in one of the ways keys match.
    const auto slug = [&](std::size_t i) {
        switch (pick(4)) {
            case 0: return names[i];
            // Matches only where mod i was given a site entry with its slug, so this can name
            // nothing too.
            case 1: return "S-" + std::to_string(i);
            case 2: return names[i] + ".rb";
            default: return "ghost" + std::to_string(i);  // names nothing
        }
    };
    RandomPlan plan;
    for (std::size_t i = 0; i < count; ++i) {
        PlanMod mod(names[i], versions[pick(6)]);
        if (pick(3) != 0) {
            mod.Site("s" + std::to_string(i), tags[pick(6)]);
        }
        // Needs that point only to lower numbers cannot form a circle. Mod 0 then has nothing to
        // point to, and the loop's reach > 0 keeps pick from dividing by 0.
        const std::size_t reach = acyclic ? i : count;
        for (std::size_t r = pick(4); r > 0 && reach > 0; --r) {
            // pick(5) stops before the last entry, so "?" occurs as the version of a mod but never
            // as a wanted one.
            mod.Needs(pick(10) == 0 ? "Quillwork" : slug(pick(reach)), versions[pick(5)]);
        }
        for (std::size_t h = pick(3); h > 0; --h) {
            if (pick(2) == 0) {
                mod.After(slug(pick(count)));
            } else {
                mod.Before(slug(pick(count)));
            }
        }
        if (pick(5) == 0) {
            mod.Conflicts(slug(pick(count)), "note " + std::to_string(i));
        }
        plan.installed.push_back(mod);
    }
    // Shuffled only after the needs are made, so the installed order gives no clue to the load
    // order.
    std::shuffle(plan.installed.begin(), plan.installed.end(), random);
    for (std::size_t k = 0; k < lines; ++k) {
        // About a quarter of the lines name folders that are not installed. Names can also repeat,
        // in capitals too, which tests that the first line counts.
        const std::string name = pick(4) == 0 ? "gone" + std::to_string(pick(5)) : names[pick(count)];
        plan.ini.emplace_back(pick(2) == 0 ? name : TextHelpers::ToUpper(name),
                              ModsIniEntry{pick(3) != 0, std::string(tags[pick(5)])});
    }
    return plan;
}

class ModPlanProperty : public testing::Test {
protected:
    test::TempTree tree_;
    // Built from tree_, so it has to be declared after it.
    test::GameLog log_{tree_};
};

TEST_F(ModPlanProperty, PlansAgreeWithTheRulesAndKeepTheirInvariants) {
    // A fixed seed repeats the same rounds on every run, so the round number in a message is
    // enough to find a failure again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        const bool acyclic = round % 3 == 0;
        const std::size_t count = 1 + static_cast<std::size_t>(random() % 24);
        // Can exceed the number of mods by up to 3, so some rounds are sure to repeat names or to
        // name absent folders.
        const std::size_t lines = round % 2 == 0 ? 0 : static_cast<std::size_t>(random() % (count + 4));
        const RandomPlan made = MakeRandom(random, count, acyclic, lines);
        const std::string build = round % 4 == 0 ? "unknown" : "1.2.0-rc1";
        const PlanResult plan = ModPlan::Build(made.installed, made.ini, build);
        const std::string at = "round " + std::to_string(round);

        // Every installed mod once; groups in their order.
        ASSERT_EQ(plan.mods->size(), made.installed.size()) << at;
        Mods sequence;
        int rank = 0;
        for (const PlannedMod& mod : *plan.mods) {
            sequence.push_back(mod.mod);
            // The rank may stay or rise but never fall, which keeps each tag's mods together and
            // the groups in order.
            EXPECT_GE(ModTag::Rank(mod.tag), rank) << at;
            rank = ModTag::Rank(mod.tag);
        }
        // Sorted copies make this a comparison of content only; the order is checked separately
        // below. Names are unique, so sorting leaves no ties.
        Mods sorted_plan = sequence, sorted_installed = made.installed;
        std::sort(sorted_plan.begin(), sorted_plan.end(), NameLess);
        std::sort(sorted_installed.begin(), sorted_installed.end(), NameLess);
        EXPECT_EQ(sorted_plan, sorted_installed) << at;

        // The same order, states and warnings as the rules give.
        const RefPlan ref = RefBuild(made.installed, made.ini);
        // Must stop the test on a difference, since the loop below uses one index for both
        // sequences.
        ASSERT_EQ(test::NamesOf(sequence), test::NamesOf(ref.sequence)) << at;
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            const PlannedMod& mod = (*plan.mods)[i];
            EXPECT_EQ(mod.on, ref.on[i]) << at;
            EXPECT_EQ(Texted(mod.warnings), mod.on ? RefWarnings(ref, i, build) : Texts{}) << at << " " << mod.mod.name;
        }

        // Installed mods' lines first, then the other lines once each.
        const auto& ini = *plan.ini;
        // Uses the order of mod names, so two lines that differ only in letter case count as a
        // repeat.
        std::set<std::string, PatchFolder::NameLess> seen;
        for (std::size_t k = 0; k < ini.size(); ++k) {
            EXPECT_TRUE(seen.insert(ini[k].first).second) << at;
            if (k < sequence.size()) {
                EXPECT_EQ(ini[k].first, sequence[k].name) << at;
                EXPECT_EQ(ini[k].second, (ModsIniEntry{(*plan.mods)[k].on, (*plan.mods)[k].tag})) << at;
            }
        }

        // Without stored lines and need circles, every need of the group or an earlier one loads first.
        if (acyclic && lines == 0) {
            for (std::size_t i = 0; i < sequence.size(); ++i) {
                for (const ModRequirement& requirement : *sequence[i].requirements) {
                    for (std::size_t j = 0; j < sequence.size(); ++j) {
                        // A provider whose tag loads later is left out: the order of the groups
                        // goes before needs, so it cannot come first.
                        if (j != i && Provides(sequence[j], requirement) &&
                            ModTag::Rank((*plan.mods)[j].tag) <= ModTag::Rank((*plan.mods)[i].tag)) {
                            EXPECT_LT(j, i) << at << " " << sequence[i].name << " needs " << sequence[j].name;
                        }
                    }
                }
            }
        }

        // The views over the plan, asked for every mod at once, give what the rules give one by one.
        const std::vector<PlannedMod> mods(plan.mods->begin(), plan.mods->end());
        // One object answers for all mods of the round, so an answer that disturbed a later one
        // would show up here.
        PlanViews views(mods, build);
        for (std::size_t i = 0; i < mods.size(); ++i) {
            Texts needs;
            for (const ModNeed& need : views.NeedsOf(mods[i])) {
                // `mod` is empty when nothing provides the need; the required name then stands in,
                // as in RefNeedsOf.
                needs.push_back((need.mod.empty() ? need.name : need.mod) + " " + need.state);
            }
            EXPECT_EQ(needs, RefNeedsOf(mods, i, build)) << at;
            EXPECT_EQ(views.NeededBy(mods[i]), RefNeededBy(mods, i)) << at;
            Texts hints;
            for (const ModHint& hint : views.HintsOf(mods[i])) {
                hints.push_back(hint.way + " " + hint.other->mod.name + (hint.kept ? " kept" : " broken"));
            }
            EXPECT_EQ(hints, RefHintsOf(mods, i)) << at;
        }
    }
}

}  // namespace
}  // namespace qw
