/*
 * Checks the warnings and dependency views that a mod plan carries, using installed mods built by
 * hand with PlanMod. ModPlan::Build turns the mods, the stored ini lines and a framework build
 * text into a plan, and the tests then look up one planned mod by name and compare its records as
 * joined texts. Most expectations are tables in which the mod under test is called M. Where a
 * static ModPlan function or a PlanViews object answers the same question as the plan, both are
 * asked, so the two routes must stay in agreement.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/install/plan/ModPlan.h"
#include "mods/install/plan/PlanMods.h"
#include "mods/install/plan/PlanViews.h"

namespace qw {
namespace {

using test::Lines;
using test::PlanMod;
using Texts = std::vector<std::string>;
using Mods = std::vector<InstalledMod>;

// Returns a reference into the plan's own list, so the plan must outlive it, and some tests
// compare its address. The name is the exact folder name, not the title. An unknown name throws,
// which fails the test at once instead of passing on a null.
const PlannedMod& Planned(const PlanResult& plan, std::string_view name) {
    for (const PlannedMod& mod : *plan.mods) {
        if (mod.mod.name == name) {
            return mod;
        }
    }
    throw std::runtime_error("no planned mod " + std::string(name));
}

// An empty field still leaves its separator, so a warning without version and note ends in two
// spaces, as in "order Lib  ", and one with a version ends in one, as in "version Quillwork 2.0 ".
std::string TextOf(const ModWarning& warning) {
    return warning.kind + " " + warning.name + " " + warning.version + " " + warning.note;
}

// Bars keep empty fields countable: "Lib||on|1.0|Lib" is a need without a minimum version, met by
// version 1.0 of the mod Lib. The last field stays empty when no installed mod provides the need,
// as for the framework.
std::string TextOf(const ModNeed& need) {
    return need.name + "|" + need.version + "|" + need.state + "|" + need.have + "|" + need.mod;
}

// Picks the TextOf overload by the item type, so warnings and needs share one conversion that
// keeps order and duplicates.
template <class T>
Texts Texted(const std::vector<T>& items) {
    Texts texts;
    for (const T& item : items) {
        texts.push_back(TextOf(item));
    }
    return texts;
}

// Copies the record list into a vector because Texted takes one. Both lookups return the same
// element, so begin and end belong to one list.
Texts WarningsOf(const PlanResult& plan, std::string_view name) {
    return Texted(std::vector<ModWarning>(Planned(plan, name).warnings->begin(), Planned(plan, name).warnings->end()));
}

TEST(ModPlanWarnings, RequirementsWarnOnceEachWithTheirPrecedence) {
    struct Case {
        const char* name;
        Mods installed;
        std::vector<ModsIni::Line> ini;
        std::string build;
        Texts warnings;  // of the mod named "M"
        Texts needs;     // of M, from the views
    };
    // The rows fix which state wins when several apply: off, then too old, then too late in the
    // order. For example, Lib 1 is off, older than the wanted 2 and placed after M, yet gives just
    // "off". Versions compare number by number, so 1.9 is older than 1.10 and v1.2.0 satisfies
    // 1.2. The framework's build text is cut to its numbers, 1.9.3-rc1 becoming 1.9.3, while a
    // text without numbers is shown whole.
    const std::vector<Case> cases = {
        {"framework too old", {PlanMod("M").Needs("Quill-work", "2.0")}, {}, "1.9.3-rc1", {"version Quillwork 2.0 "},
         {"Quillwork|2.0|version|1.9.3|"}},
        {"framework new enough", {PlanMod("M").Needs("quillwork.rb", "1.9")}, {}, "1.9.3+x", {},
         {"Quillwork|1.9|on|1.9.3|"}},
        {"a build text without numbers is older", {PlanMod("M").Needs("quillwork", "0.1")}, {}, "unknown",
         {"version Quillwork 0.1 "}, {"Quillwork|0.1|version|unknown|"}},
        {"framework without a version", {PlanMod("M").Needs("quillwork")}, {}, "unknown", {},
         {"Quillwork||on|unknown|"}},
        {"missing", {PlanMod("M").Needs("Some Lib", "3")}, {}, "1.0", {"missing Some Lib 3 "},
         {"Some Lib|3|missing||"}},
        {"provided by a later group", {PlanMod("M").Site("m", "Title").Needs("lib"), PlanMod("Lib")}, {}, "1.0",
         {"order Lib  "}, {"Lib||on|1.0|Lib"}},
        {"provided by an earlier group", {PlanMod("M").Needs("lib"), PlanMod("Lib").Site("lib", "Title", "The Lib")},
         {}, "1.0", {}, {"The Lib||on|1.0|Lib"}},
        {"off beats too old and too late", {PlanMod("M").Needs("lib", "2"), PlanMod("Lib", "1")},
         Lines({{"M", "on"}, {"Lib", "off"}}), "1.0", {"off Lib 2 "}, {"Lib|2|off|1|Lib"}},
        {"too old beats too late", {PlanMod("M").Needs("lib", "1.10"), PlanMod("Lib", "1.9")},
         Lines({{"M", "on"}, {"Lib", "on"}}), "1.0", {"version Lib 1.10 "}, {"Lib|1.10|version|1.9|Lib"}},
        {"unknown version: only the order", {PlanMod("M").Needs("lib", "9"), PlanMod("Lib", "?")},
         Lines({{"M", "on"}, {"Lib", "on"}}), "1.0", {"order Lib 9 "}, {"Lib|9|on|?|Lib"}},
        {"new enough and earlier", {PlanMod("M").Needs("lib", "1.2"), PlanMod("Lib", "v1.2.0")}, {}, "1.0", {},
         {"Lib|1.2|on|v1.2.0|Lib"}},
        {"the first provider in load order counts, on or off",
         {PlanMod("M").Needs("lib"), PlanMod("Lib"), PlanMod("Other").Site("lib", "Framework")},
         Lines({{"Other", "off"}}), "1.0", {"off Other  "}, {"Other||off|1.0|Other"}},
        {"a mod never provides for itself", {PlanMod("M").Needs("m")}, {}, "1.0", {"missing m  "},
         {"m||missing||"}},
        {"each requirement once, in order",
         {PlanMod("M").Needs("a").Needs("quillwork", "9").Needs("a"), PlanMod("A")},
         Lines({{"M", "on"}, {"A", "on"}}), "1.0",
         {"order A  ", "version Quillwork 9 ", "order A  "},
         {"A||on|1.0|A", "Quillwork|9|version|1.0|", "A||on|1.0|A"}},
    };
    for (const Case& c : cases) {
        const PlanResult plan = ModPlan::Build(c.installed, c.ini, c.build);
        EXPECT_EQ(WarningsOf(plan, "M"), c.warnings) << c.name;
        EXPECT_EQ(Texted(ModPlan::NeedsOf(Planned(plan, "M"), *plan.mods, c.build)), c.needs) << c.name;
        // The requirement part alone gives the same here (no conflicts or hints).
        std::vector<std::pair<InstalledMod, bool>> sequence;
        // Rebuilds the load order as pairs of mod and on state, the form RequirementWarnings
        // takes. Order matters here, since a provider placed after M gives an "order" warning.
        for (const PlannedMod& mod : *plan.mods) {
            sequence.emplace_back(mod.mod, mod.on);
        }
        EXPECT_EQ(Texted(ModPlan::RequirementWarnings(Planned(plan, "M").mod, sequence, c.build)), c.warnings)
            << c.name;
    }
}

TEST(ModPlanWarnings, ConflictsWarnBothSidesWithTheDeclaringSidesNote) {
    // The slug "b-mod" has to find the folder B_Mod, so matching ignores case and the kind of
    // separator. D declares a conflict too but is switched off below, so neither A nor D may be
    // warned about it.
    const Mods installed = {PlanMod("A").Conflicts("b-mod", "breaks saves"), PlanMod("B_Mod"),
                            PlanMod("C").Conflicts("a", "from C"), PlanMod("D").Conflicts("a", "off")};
    const PlanResult plan = ModPlan::Build(installed, Lines({{"D", "off"}}), "1.0");
    // A gets its own note for B_Mod and C's note for C, because the text comes from the side that
    // declared the conflict.
    EXPECT_EQ(WarningsOf(plan, "A"), (Texts{"conflict B_Mod  breaks saves", "conflict C  from C"}));
    EXPECT_EQ(WarningsOf(plan, "B_Mod"), Texts{"conflict A  breaks saves"});
    EXPECT_EQ(WarningsOf(plan, "C"), Texts{"conflict A  from C"});
    EXPECT_EQ(WarningsOf(plan, "D"), Texts{});
    // B_Mod is passed first and declares nothing, so the answer has to come from the second
    // argument's entry.
    const std::optional<SiteConflict> between = ModPlan::ConflictBetween(installed[1], installed[0]);
    ASSERT_TRUE(between);
    EXPECT_EQ(between->note, "breaks saves");
    // B_Mod and C both clash with A but do not name each other, so sharing an opponent is no
    // conflict.
    EXPECT_FALSE(ModPlan::ConflictBetween(installed[1], installed[2]));
    // The first entry of the first side that names the other.
    const InstalledMod both = PlanMod("E").Conflicts("x", "first").Conflicts("X", "second");
    // Both sides name each other, so swapping the arguments changes which note is returned.
    const InstalledMod x = PlanMod("X").Conflicts("e", "other side");
    EXPECT_EQ(ModPlan::ConflictBetween(both, x)->note, "first");
    EXPECT_EQ(ModPlan::ConflictBetween(x, both)->note, "other side");
}

TEST(ModPlanWarnings, HintsWarnOnlyWhenKeptAndBrokenByTheStoredOrder) {
    struct Case {
        const char* name;
        Mods installed;
        std::vector<ModsIni::Line> ini;
        Texts warnings;  // of M
        Texts hints;     // of M: way, other, kept
    };
    // Without stored lines the plan may place M after O itself, so the hint is kept. Stored lines
    // fix the order and can break it, which warns M unless the other mod is off. A hint across
    // groups, or against a need, is not listed at all. A need in the same direction leaves the
    // hint in place, so M then gets both warnings.
    const std::vector<Case> cases = {
        {"after, honoured", {PlanMod("M").After("o"), PlanMod("O")}, {}, {}, {"after O kept"}},
        {"after, broken", {PlanMod("M").After("o"), PlanMod("O")}, Lines({{"M", "on"}, {"O", "on"}}),
         {"loads_before O  "}, {"after O broken"}},
        {"before, honoured", {PlanMod("M").Before("o"), PlanMod("O")}, Lines({{"M", "on"}, {"O", "on"}}), {},
         {"before O kept"}},
        {"before, broken", {PlanMod("M").Before("a"), PlanMod("A")}, Lines({{"A", "on"}, {"M", "on"}}),
         {"loads_after A  "}, {"before A broken"}},
        {"the other's hint is no hint of M", {PlanMod("M"), PlanMod("O").Before("m")},
         Lines({{"O", "on"}, {"M", "on"}}), {}, {}},
        {"a broken hint with a mod that is off", {PlanMod("M").After("o"), PlanMod("O")},
         Lines({{"M", "on"}, {"O", "off"}}), {}, {"after O broken"}},
        {"between groups", {PlanMod("M").After("o"), PlanMod("O").Site("o", "Data")}, {}, {}, {}},
        {"against a need", {PlanMod("M").After("o").Needs("o"), PlanMod("O").Needs("m")}, {}, {"order O  "}, {}},
        {"with a need the same way", {PlanMod("M").After("o").Needs("o"), PlanMod("O")},
         Lines({{"M", "on"}, {"O", "on"}}), {"order O  ", "loads_before O  "}, {"after O broken"}},
    };
    for (const Case& c : cases) {
        const PlanResult plan = ModPlan::Build(c.installed, c.ini, "1.0");
        EXPECT_EQ(WarningsOf(plan, "M"), c.warnings) << c.name;
        Texts hints;
        for (const ModHint& hint : ModPlan::HintsOf(Planned(plan, "M"), *plan.mods)) {
            hints.push_back(hint.way + " " + hint.other->mod.name + (hint.kept ? " kept" : " broken"));
        }
        EXPECT_EQ(hints, c.hints) << c.name;
        // The whole-plan warnings agree with the ones of the public form over the same follows.
        std::vector<std::pair<InstalledMod, bool>> sequence;
        Mods group;
        for (const PlannedMod& mod : *plan.mods) {
            sequence.emplace_back(mod.mod, mod.on);
            // Hints count within one tag, as the "between groups" row shows, so the follows are
            // worked out from the mods that share M's tag, in load order.
            if (mod.tag == Planned(plan, "M").tag) {
                group.push_back(mod.mod);
            }
        }
        const FollowsMap follows = ModPlan::FollowsOf(group);
        if (Planned(plan, "M").on) {
            EXPECT_EQ(Texted(ModPlan::WarningsOf(Planned(plan, "M").mod, sequence, "1.0", follows)), c.warnings)
                << c.name;
        }
    }
}

TEST(ModPlanViews, NeededByAndTheClosureFollowProviders) {
    // The needs form loops: A needs B, B needs A and Root, and Root needs A. Walking them must
    // still end, and Root's need "missing" has no provider to follow.
    const Mods installed = {PlanMod("Root").Needs("a").Needs("missing"), PlanMod("A").Needs("b"),
                            PlanMod("B").Needs("a").Needs("root"), PlanMod("User").Site("user", "Regular", "The User").Needs("a"),
                            PlanMod("OffUser").Needs("a")};
    const PlanResult plan = ModPlan::Build(installed, Lines({{"OffUser", "off"}}), "1.0");
    const std::span<const PlannedMod> mods = *plan.mods;
    PlanViews views(mods, "1.0");
    // Fixes the load order first, because the NeededBy lists below come in that order.
    ASSERT_EQ(test::NamesOf(plan), (Texts{"A", "Root", "B", "User", "OffUser"}));
    // Users are named by title where they have one, so User appears as "The User". OffUser needs A
    // too, but it is off and is left out.
    EXPECT_EQ(views.NeededBy(Planned(plan, "A")), (Texts{"Root", "B", "The User"}));
    EXPECT_EQ(ModPlan::NeededBy(Planned(plan, "A"), mods), (Texts{"Root", "B", "The User"}));
    EXPECT_EQ(views.NeededBy(Planned(plan, "Root")), Texts{"B"});
    EXPECT_EQ(views.NeededBy(Planned(plan, "OffUser")), Texts{});

    // Takes folder names rather than titles, unlike the texts from NeededBy.
    const auto names = [](const std::vector<const PlannedMod*>& found) {
        Texts texts;
        for (const PlannedMod* mod : found) {
            texts.push_back(mod->mod.name);
        }
        return texts;
    };
    const std::vector<PlannedMod> roots = {Planned(plan, "User")};
    // User leads to A, A to B, and B to A again and to Root. A is not repeated, and User itself is
    // absent because nothing on the way needs it.
    EXPECT_EQ(names(views.NeededClosure(roots)), (Texts{"A", "B", "Root"}));
    EXPECT_EQ(names(ModPlan::NeededClosure(roots, mods)), (Texts{"A", "B", "Root"}));
    const std::vector<PlannedMod> a = {Planned(plan, "A")};
    // Starting at A, the loop through B leads back to A, so a starting mod is listed when
    // something in its closure needs it.
    EXPECT_EQ(names(views.NeededClosure(a)), (Texts{"B", "A", "Root"}));
    // Compares addresses: the provider must be the element of the plan's list, not a copy. B
    // asking for its own slug gets null.
    EXPECT_EQ(views.Provider(Planned(plan, "B"), ModRequirement{"root", ""}), &Planned(plan, "Root"));
    EXPECT_EQ(views.Provider(Planned(plan, "B"), ModRequirement{"b", ""}), nullptr);
}

TEST(ModPlanViews, AModOutsideTheListIsServedByValue) {
    const PlanResult plan = ModPlan::Build(Mods{PlanMod("Lib", "0.9"), PlanMod("Other")}, {}, "2.0-dev");
    // A website mod shown as if installed: not in the plan's list.
    const PlannedMod offered{PlanMod("New").Needs("lib", "1.0").Needs("quillwork", "2").Make(), "Regular", "site",
                             true, EmptyRecordList<ModWarning>()};
    PlanViews views(*plan.mods, "2.0-dev");
    // Lib 0.9 is below the wanted 1.0, which gives "version", while the build 2.0-dev counts as
    // 2.0 and satisfies 2.
    EXPECT_EQ(Texted(views.NeedsOf(offered)), (Texts{"Lib|1.0|version|0.9|Lib", "Quillwork|2|on|2.0|"}));
    EXPECT_TRUE(views.NeededBy(offered).empty());
    EXPECT_TRUE(views.HintsOf(offered).empty());
    // A copy of a listed mod is that mod.
    const PlannedMod copy = Planned(plan, "Lib");
    // The copy has another address than the listed Lib, yet it must not be offered Lib as its
    // provider, so the match cannot rest on addresses.
    EXPECT_EQ(views.Provider(copy, ModRequirement{"lib", ""}), nullptr);
    EXPECT_EQ(ModPlan::Provider(offered, ModRequirement{"lib", ""}, *plan.mods), &Planned(plan, "Lib"));
}

}  // namespace
}  // namespace qw
