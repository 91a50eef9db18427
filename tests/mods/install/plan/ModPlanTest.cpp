/*
 * Fixes, on small hand-made cases, how ModPlan turns installed mods and Mods.ini lines into a load
 * order, states, warnings and the lines to write back. Some tests run the whole of ModPlan::Build
 * through Plan, others call single steps such as FollowsOf, DefaultOrder or Merged. The fixture
 * collects the log, because some outcomes show only there. A hint circle is logged once per
 * process, so each test that expects this line needs mod names that no other test uses in a
 * circle.
 */
#include "mods/install/plan/ModPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "mods/install/plan/PlanViews.h"
#include "mods/install/plan/PlanMods.h"
#include "support/GameFolderFixture.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::IniOf;
using test::Lines;
using test::NamesOf;
using test::PlanMod;
using Texts = std::vector<std::string>;
using Mods = std::vector<InstalledMod>;

PlanResult Plan(const Mods& installed, const std::vector<ModsIni::Line>& ini = {},
                std::string_view build = "1.0.0") {
    return ModPlan::Build(installed, ini, build);
}

// Compares names exactly, letter case included, and throws for an unknown one, which fails the
// test. The reference points into the plan, so the plan must outlive it.
const PlannedMod& Planned(const PlanResult& plan, std::string_view name) {
    for (const PlannedMod& mod : *plan.mods) {
        if (mod.mod.name == name) {
            return mod;
        }
    }
    throw std::runtime_error("no planned mod " + std::string(name));
}

Texts WarningsOf(const PlanResult& plan, std::string_view name) {
    Texts texts;
    for (const ModWarning& warning : *Planned(plan, name).warnings) {
        // All four fields are joined with blanks, so an empty version and note leave two blanks at
        // the end, as in "order B  ".
        texts.push_back(warning.kind + " " + warning.name + " " + warning.version + " " + warning.note);
    }
    return texts;
}

class ModPlanTest : public testing::Test {
protected:
    test::TempTree tree_;
    // Takes tree_ in its constructor, so it must stay declared below it.
    test::GameLog log_{tree_};
};

TEST_F(ModPlanTest, WithoutLinesEveryModIsOnInDefaultOrder) {
    // Beta comes before Gamma by name but needs it: after alpha, Gamma is the first free mod, and
    // Beta follows.
    const PlanResult plan = Plan({PlanMod("Beta").Needs("gamma"), PlanMod("alpha"), PlanMod("Gamma")});
    EXPECT_EQ(NamesOf(plan), (Texts{"alpha", "Gamma", "Beta"}));
    EXPECT_EQ(IniOf(plan), (Texts{"alpha=on Regular", "Gamma=on Regular", "Beta=on Regular"}));
    for (const PlannedMod& mod : *plan.mods) {
        EXPECT_TRUE(mod.on);
        EXPECT_EQ(mod.tag_from, "default");
    }
    EXPECT_EQ(log_.Lines(), Texts{});
}

TEST_F(ModPlanTest, GroupsLoadInTagOrderWhateverTheLinesSay) {
    const Mods installed = {
        PlanMod("Saves").Site("saves", "Data"),
        PlanMod("Plain"),
        PlanMod("Core").Site("core", "Framework"),
        PlanMod("multiplayer"),
        PlanMod("Menu").Site("menu", "Title"),
        PlanMod("Untagged").Site("untagged", ""),
    };
    // The tags in these lines are wrong on purpose. Saves stays in Data and Plain in Regular,
    // because a tag comes from the site, the shipped list or the default; the lines decide only
    // the state here. The lines written back carry the tag that was used.
    const PlanResult plan =
        Plan(installed, Lines({{"Saves", "on Framework"}, {"Plain", "on Data"}, {"Core", "on"}, {"Menu", "off"}}));
    EXPECT_EQ(NamesOf(plan), (Texts{"Core", "Menu", "multiplayer", "Plain", "Untagged", "Saves"}));
    struct Expect {
        const char* name;
        const char* tag;
        const char* from;
    };
    for (const Expect& e : {Expect{"Saves", "Data", "site"}, Expect{"Plain", "Regular", "default"},
                            Expect{"Core", "Framework", "site"}, Expect{"multiplayer", "Title", "shipped"},
                            Expect{"Menu", "Title", "site"}, Expect{"Untagged", "Regular", "default"}}) {
        EXPECT_EQ(Planned(plan, e.name).tag, e.tag) << e.name;
        EXPECT_EQ(Planned(plan, e.name).tag_from, e.from) << e.name;
    }
    EXPECT_EQ(IniOf(plan), (Texts{"Core=on Framework", "Menu=off Title", "multiplayer=on Title", "Plain=on Regular",
                                  "Untagged=on Regular", "Saves=on Data"}));
    // The website's tag wins over the shipped one.
    const PlanResult tagged = Plan({PlanMod("Multiplayer").Site("mp", "Data")});
    EXPECT_EQ(Planned(tagged, "Multiplayer").tag, "Data");
    EXPECT_EQ(Planned(tagged, "Multiplayer").tag_from, "site");
}

TEST_F(ModPlanTest, TheFirstLineOfANameCountsAndLinesOfOtherFoldersStay) {
    // "moda" and "gone1" repeat earlier names in another letter case and are ignored, so ModA and
    // Gone1 stay off. The lines of folders that are not installed move behind those of the mods,
    // in their old order.
    const PlanResult plan = Plan({PlanMod("ModA"), PlanMod("ModB")},
                                 Lines({{"Gone1", "off"},
                                        {"ModB", "on"},
                                        {"ModA", "off"},
                                        {"Gone2", "on Data"},
                                        {"moda", "on"},
                                        {"gone1", "on"}}));
    EXPECT_EQ(NamesOf(plan), (Texts{"ModB", "ModA"}));
    EXPECT_FALSE(Planned(plan, "ModA").on);
    EXPECT_EQ(IniOf(plan), (Texts{"ModB=on Regular", "ModA=off Regular", "Gone1=off", "Gone2=on Data"}));
}

TEST_F(ModPlanTest, AModTakesTheLineOfAnOlderVersionsFolder) {
    const Mods installed = {
        PlanMod("NewName").Site("renamed", "Regular", "Renamed", {"NewName", "OldName", "Older"}),
        PlanMod("Alpha"),
        PlanMod("Zed"),
    };
    // The mod is placed as one without a line: by its name, after Alpha, not where OldName stands.
    const PlanResult plan = Plan(installed, Lines({{"OldName", "off"}, {"Zed", "on"}, {"Alpha", "on"}}));
    EXPECT_FALSE(Planned(plan, "NewName").on);
    EXPECT_EQ(NamesOf(plan), (Texts{"Zed", "Alpha", "NewName"}));
    // The old line is kept as well, now as that of a folder that is not installed.
    EXPECT_EQ(IniOf(plan), (Texts{"Zed=on Regular", "Alpha=on Regular", "NewName=off Regular", "OldName=off"}));
    EXPECT_EQ(log_.Lines(), Texts{"NewName takes off from the line of OldName"});
}

TEST_F(ModPlanTest, AnOlderFolderThatIsInstalledKeepsItsLine) {
    const Mods installed = {
        PlanMod("NewName").Site("renamed", "Regular", "", {"NewName", "oldname", "Older"}),
        PlanMod("OldName"),
    };
    // The mod's list says "oldname" and the folder is "OldName": the two are matched without
    // regard to letter case.
    const PlanResult plan = Plan(installed, Lines({{"OldName", "off"}, {"Older", "off"}}));
    // OldName is installed itself, so the next older folder's line is taken.
    EXPECT_FALSE(Planned(plan, "NewName").on);
    EXPECT_EQ(log_.Lines(), Texts{"NewName takes off from the line of Older"});
    const ModPlan::Lines lines = {{"OldName", {ModsIniEntry{false, ""}, 0}}};
    // With only the line of the installed OldName left, there is no line for NewName to take.
    EXPECT_EQ(ModPlan::LineOf(installed[0], lines, installed), std::nullopt);
}

TEST(ModPlanMerged, NewModsGoNextToWhatTheyFollow) {
    const InstalledMod a = PlanMod("A"), b = PlanMod("B"), w = PlanMod("W");
    const InstalledMod c = PlanMod("C").Needs("y");
    const InstalledMod x = PlanMod("X").Needs("b");
    const InstalledMod y = PlanMod("Y");
    // Built once for all six mods and used for every case, so it also holds follows of mods that a
    // case leaves out.
    const FollowsMap follows = ModPlan::FollowsOf(Mods{a, b, c, w, x, y});
    struct Case {
        const char* name;
        Mods by_default;
        Texts merged;
    };
    // A, B, C are stored, X needs B and C needs Y. Alone, X goes right behind B. After W, which
    // went to the end, X goes behind W so that new mods keep their default order. Y is followed by
    // C and so goes right before it, at position 2.
    const std::vector<Case> cases = {
        {"W then X", {a, b, c, w, x}, {"A", "B", "C", "W", "X"}},
        {"only X", {a, b, c, x}, {"A", "B", "X", "C"}},
        {"Y before C", {a, b, c, y}, {"A", "B", "Y", "C"}},
        {"all new", {y, a, b, c, w, x}, {"A", "B", "Y", "C", "W", "X"}},
    };
    for (const Case& t : cases) {
        EXPECT_EQ(NamesOf(ModPlan::Merged(Mods{a, b, c}, t.by_default, follows)), t.merged) << t.name;
    }
    // The same through the plan: the stored lines give A, B, C.
    const Mods installed = {x, c, b, w, a};
    EXPECT_EQ(NamesOf(Plan(installed, Lines({{"A", "on"}, {"B", "on"}, {"C", "on"}}))),
              (Texts{"A", "B", "C", "W", "X"}));
    EXPECT_EQ(NamesOf(Plan({x, c, b, a}, Lines({{"A", "on"}, {"B", "on"}, {"C", "on"}}))),
              (Texts{"A", "B", "X", "C"}));
    EXPECT_EQ(NamesOf(Plan({c, b, a, y}, Lines({{"A", "on"}, {"B", "on"}, {"C", "on"}}))),
              (Texts{"A", "B", "Y", "C"}));
}

TEST(ModPlanMerged, StoredOrderStaysEvenWhereItBreaksANeed) {
    const PlanResult plan = Plan({PlanMod("A").Needs("b"), PlanMod("B")}, Lines({{"A", "on"}, {"B", "on"}}));
    EXPECT_EQ(NamesOf(plan), (Texts{"A", "B"}));
    // The stored order wins over the need, and the plan reports it with a warning instead of
    // moving B.
    EXPECT_EQ(WarningsOf(plan, "A"), Texts{"order B  "});
}

TEST(ModPlanOrder, DefaultOrderIsAlphabeticalTopological) {
    struct Case {
        const char* name;
        Mods mods;
        Texts order;
    };
    // In the "hints too" case, C's hint makes B follow C, and A follows B, so the names come out
    // reversed. In the case where no mod is free of all, Pa and Pb need each other and Pc waits
    // for Pa: Pc alone is free of needs and goes first against its hint, then Pa by name. In the
    // last case Z is free from the start, so A's hint on it is kept although A is in a circle.
    const std::vector<Case> cases = {
        {"names ignore case", {PlanMod("Beta"), PlanMod("alpha"), PlanMod("Gamma")}, {"alpha", "Beta", "Gamma"}},
        {"needs first", {PlanMod("A").Needs("c"), PlanMod("B"), PlanMod("C").Needs("b")}, {"B", "C", "A"}},
        {"hints too", {PlanMod("A").After("b"), PlanMod("B"), PlanMod("C").Before("b")}, {"C", "B", "A"}},
        {"need circle: first name first", {PlanMod("B").Needs("a"), PlanMod("A").Needs("b")}, {"A", "B"}},
        {"no mod free of all: the first free of needs",
         {PlanMod("Pa").Needs("pb"), PlanMod("Pb").Needs("pa"), PlanMod("Pc").After("pa")},
         {"Pc", "Pa", "Pb"}},
        {"a kept hint on a mod inside a need circle",
         {PlanMod("A").Needs("b").After("z"), PlanMod("B").Needs("a"), PlanMod("Z")}, {"Z", "A", "B"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamesOf(ModPlan::DefaultOrder(c.mods, ModPlan::FollowsOf(c.mods))), c.order) << c.name;
    }
}

TEST_F(ModPlanTest, AHintCircleIsLoggedOncePerProcessAndBrokenByName) {
    const Mods installed = {PlanMod("CircleB").After("circlea"), PlanMod("CircleA").After("circleb")};
    const PlanResult plan = Plan(installed);
    EXPECT_EQ(NamesOf(plan), (Texts{"CircleA", "CircleB"}));
    const FollowsMap follows = ModPlan::FollowsOf(installed);
    // installed[1] is CircleA. It comes first by name, so its hint is the one dropped, while
    // CircleB keeps its own and loads second.
    EXPECT_TRUE(follows.at(installed[1]).hinted->empty());
    EXPECT_EQ(follows.at(installed[0]).hinted->size(), 1u);
    // The views build the group's follows again; the circle is still logged only once.
    PlanViews views(*plan.mods, "1.0.0");
    for (const PlannedMod& mod : *plan.mods) {
        views.HintsOf(mod);
        ModPlan::HintsOf(mod, *plan.mods);
    }
    Plan(installed);
    EXPECT_EQ(log_.Lines(),
              Texts{"the load order hints of CircleA, CircleB go round in a circle, so their names order them"});
    // A dropped hint gives no warning, although CircleA loads before the mod it asked to follow.
    EXPECT_EQ(WarningsOf(plan, "CircleA"), Texts{});
    EXPECT_EQ(WarningsOf(plan, "CircleB"), Texts{});
}

TEST_F(ModPlanTest, ALongerCircleDropsOneHintAndNamesEveryModOnce) {
    // RingA is looked at first: RingC leads back to it through RingB, so its hint on RingC goes,
    // and the chain A, B, C remains. RingD follows RingA from outside the circle and keeps its
    // hint.
    const Mods installed = {PlanMod("RingA").After("ringc"), PlanMod("RingB").After("ringa"),
                            PlanMod("RingC").After("ringb"), PlanMod("RingD").After("ringa")};
    const PlanResult plan = Plan(installed);
    EXPECT_EQ(NamesOf(plan), (Texts{"RingA", "RingB", "RingC", "RingD"}));
    EXPECT_EQ(log_.Lines(),
              Texts{"the load order hints of RingA, RingC go round in a circle, so their names order them"});
}

TEST_F(ModPlanTest, ThreadsLoggingOneCircleWriteItOnce) {
    const Mods circle = {PlanMod("ThreadB"), PlanMod("threadA")};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] { ModPlan::LogCircle(circle); });
    }
    for (std::thread& thread : threads) {
        // The threads use `circle` by reference, so all must end before it goes out of scope.
        thread.join();
    }
    // The same two mods in reverse still count as the same circle. The logged names are sorted
    // without regard to letter case, so threadA comes first.
    ModPlan::LogCircle(Mods{circle[1], circle[0]});
    EXPECT_EQ(log_.Lines(),
              Texts{"the load order hints of threadA, ThreadB go round in a circle, so their names order them"});
}

TEST_F(ModPlanTest, AHintAgainstANeedIsDroppedWithoutAWord) {
    // B needs A, so A can never follow B. The need wins, and the hint vanishes from the follows,
    // the warnings, the views and the log.
    const Mods installed = {PlanMod("A").After("b"), PlanMod("B").Needs("a")};
    const PlanResult plan = Plan(installed);
    EXPECT_EQ(NamesOf(plan), (Texts{"A", "B"}));
    EXPECT_TRUE(ModPlan::FollowsOf(installed).at(installed[0]).hinted->empty());
    EXPECT_EQ(WarningsOf(plan, "A"), Texts{});
    EXPECT_EQ(WarningsOf(plan, "B"), Texts{});
    EXPECT_TRUE(ModPlan::HintsOf(Planned(plan, "A"), *plan.mods).empty());
    // Through another mod too: B needs C, which needs A.
    const Mods through = {PlanMod("A").After("b"), PlanMod("B").Needs("c"), PlanMod("C").Needs("a")};
    // B reaches A through C, so A's hint on B is dropped here too, and the needs alone give the
    // order.
    EXPECT_EQ(NamesOf(Plan(through)), (Texts{"A", "C", "B"}));
    EXPECT_EQ(log_.Lines(), Texts{});
}

TEST_F(ModPlanTest, ANeedCircleLoadsTheFirstNameFirstAndWarnsIt) {
    const PlanResult plan = Plan({PlanMod("B").Needs("a"), PlanMod("A").Needs("b")});
    EXPECT_EQ(NamesOf(plan), (Texts{"A", "B"}));
    // A is first by name, so its need B loads too late and is reported. B finds A already loaded
    // and has no warning. Unlike a circle of hints, one of needs is not logged.
    EXPECT_EQ(WarningsOf(plan, "A"), Texts{"order B  "});
    EXPECT_EQ(WarningsOf(plan, "B"), Texts{});
    EXPECT_EQ(log_.Lines(), Texts{});
}

TEST(ModPlanOrder, AModThatIsOffKeepsItsPlaceAndHasNoWarnings) {
    const PlanResult plan = Plan({PlanMod("A").Needs("missing"), PlanMod("B").Needs("a")},
                                 Lines({{"B", "on"}, {"A", "off"}}));
    EXPECT_EQ(NamesOf(plan), (Texts{"B", "A"}));
    EXPECT_TRUE(Planned(plan, "A").warnings->empty());
    // A is off and also stands after B, but only the state is reported. A's own missing need is
    // not mentioned, because A is off.
    EXPECT_EQ(WarningsOf(plan, "B"), Texts{"off A  "});
}

TEST(ModPlanRecords, EqualityFollowsTheListsIdentity) {
    const Mods installed = {PlanMod("A"), PlanMod("B").Needs("a")};
    const PlanResult one = Plan(installed);
    const PlanResult two = Plan(installed);
    EXPECT_EQ(one, one);
    // The contents are equal, but each plan has lists of its own, and lists are compared by
    // identity.
    EXPECT_NE(one, two);
    EXPECT_EQ((*one.mods)[0], (*two.mods)[0]);  // no warnings: both hold the shared empty list
    EXPECT_EQ((*one.mods)[0].mod, installed[0]);
    // Mods that compare equal must also have equal hashes, or a lookup in a hashed container would
    // miss them.
    EXPECT_EQ(std::hash<InstalledMod>{}((*one.mods)[0].mod), std::hash<InstalledMod>{}(installed[0]));
    FollowsMap keyed = ModPlan::FollowsOf(installed);
    EXPECT_EQ(keyed.count(InstalledMod(PlanMod("B").Needs("a"))), 0u);  // another list: another mod
    EXPECT_EQ(keyed.count(installed[1]), 1u);
}

TEST(ModPlanNames, SlugsNameAModByItsKeys) {
    const InstalledMod mod = PlanMod("My_Mod.rb").Site("the-slug", "Regular", "", {"Folder Name"});
    // Keys ignore letter case, blanks, dashes, underscores and a ".rb" ending, so "foldername.rb"
    // names the folder "Folder Name". The whole key has to match: "mod" is only a part of "My_Mod"
    // and names nothing.
    const Texts by_name = {"my-mod"}, by_slug = {"The Slug"}, by_folder = {"foldername.rb"}, other = {"mod"};
    EXPECT_TRUE(ModPlan::Names(&by_name, mod));
    EXPECT_TRUE(ModPlan::Names(&by_slug, mod));
    EXPECT_TRUE(ModPlan::Names(&by_folder, mod));
    EXPECT_FALSE(ModPlan::Names(&other, mod));
    EXPECT_FALSE(ModPlan::Names(nullptr, mod));
}

TEST(ModPlanReaches, WalksOnceAndEndsOnCircles) {
    const InstalledMod a = PlanMod("A"), b = PlanMod("B"), c = PlanMod("C"), d = PlanMod("D");
    // The steps are A to B, B to C and A, and C to B, so the walk meets two circles; D leads
    // nowhere and nothing leads to D.
    const auto after = [&](const InstalledMod& mod) {
        if (mod == a) return Mods{b};
        if (mod == b) return Mods{c, a};
        if (mod == c) return Mods{b};
        return Mods{};
    };
    EXPECT_TRUE(ModPlan::Reaches(a, c, after));
    // A mod reaches itself only by a way back, here through B.
    EXPECT_TRUE(ModPlan::Reaches(a, a, after));
    // Would never return if the walk visited mods again.
    EXPECT_FALSE(ModPlan::Reaches(a, d, after));
    EXPECT_FALSE(ModPlan::Reaches(d, a, after));
}

TEST(ModPlanVersions, BuildVersionIsCutBeforeSuffixes) {
    // The cut is made at the first "-" or "+", whichever comes earlier: "1.4.0+5-x" is cut at the
    // plus. Text without either stays whole, even if it is no version, and "-1" leaves an empty
    // text.
    for (const auto& [text, version] : std::vector<std::pair<std::string, std::string>>{
             {"1.4.0-beta+5", "1.4.0"}, {"1.4.0+5-x", "1.4.0"}, {"2.0", "2.0"}, {"unknown", "unknown"}, {"-1", ""}}) {
        EXPECT_EQ(ModPlan::BuildVersion(text), version) << text;
    }
}

}  // namespace
}  // namespace qw
