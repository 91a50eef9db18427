/*
 * Checks how InstalledMods turns the names found in a Patch folder into records, by joining them
 * with the website mods and the states a scan gave. Most tests build the catalogue and states by
 * hand and call Of or Match; the last one writes real files and lets Scan do the whole path. A
 * name takes the details of the installed version when the scan recognised one of that name, and
 * otherwise those of the newest version with "?" as its version.
 */
#include "mods/local/InstalledMods.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ModScanFixture.h"

namespace qw::test {
namespace {

// Gives a version one requirement, whose name then tells the tests which version a record took its
// details from, and notes, so that their presence can be checked.
ModVersion Noted(std::string version, std::string name, ListedFiles files, std::string needs) {
    ModVersion made = MakeVersion(std::move(version), std::move(name), std::move(files),
                                  {ModRequirement{std::move(needs), "1.0"}});
    VersionNotes notes;
    notes.save_safety = std::string(VersionNotes::AnyTime);
    made.notes = notes;
    return made;
}

// An empty installed version stands for a scan that recognised none of the listed ones.
ModState State(std::string_view status, std::optional<ModVersion> installed, bool repair) {
    return ModState{std::string(status), std::move(installed), repair};
}

TEST(InstalledModsOf, RecognisedMatchedAndUnknownNames) {
    // Versions are listed newest first, so known->at(1) below is 1.0, and its requirement
    // "old-needs" appears only where that version was recognised.
    const BrowsedMod foo = MakeMod("foo", {Noted("2.0", "Foo", {{"Foo.rb", "a"}}, "newest-needs"),
                                           Noted("1.0", "foo", {{"foo.rb", "b"}}, "old-needs")});
    const RecordList<BrowsedMod> known = Catalogue({foo});
    struct Case {
        const char* name;
        std::optional<ModState> state;
        std::string version;
        std::string needs;  // "" for none
        bool update;
    };
    const Case cases[] = {
        // Recognised: the installed version's own text, requirements and notes.
        {"current", State(ModStatus::Current, foo.known->at(1), false), "1.0", "old-needs", false},
        {"newer offered", State(ModStatus::Update, foo.known->at(1), false), "1.0", "old-needs", true},
        // Marked for repair: "?" with the newest version's requirements; the update still shows.
        {"repair", State(ModStatus::Update, foo.known->at(1), true), "?", "newest-needs", true},
        {"changed", State(ModStatus::Changed, std::nullopt, false), "?", "newest-needs", false},
        {"no state", std::nullopt, "?", "newest-needs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, ModState> states;
        // A case without a state leaves the map empty, which must work like a mod whose installed
        // version is unknown.
        if (c.state) {
            states.emplace(foo.id, *c.state);
        }
        // Folder names match version names in any letter case.
        const auto mods = InstalledMods::Of({"FOO", "Stranger"}, known, states);
        ASSERT_EQ(mods->size(), 2u);
        const InstalledMod& mod = mods->at(0);
        EXPECT_EQ(mod.name, "FOO");
        ASSERT_TRUE(mod.known);
        EXPECT_EQ(mod.known->id, "site:foo");
        EXPECT_EQ(mod.version, c.version);
        ASSERT_EQ(mod.requirements->size(), 1u);
        EXPECT_EQ(mod.requirements->at(0).name, c.needs);
        EXPECT_TRUE(mod.notes);
        EXPECT_EQ(mod.update, c.update);

        // A name that no listed version has still gets a record, with nothing known, no
        // requirements and no update.
        const InstalledMod& stranger = mods->at(1);
        EXPECT_EQ(stranger.name, "Stranger");
        EXPECT_FALSE(stranger.known);
        EXPECT_EQ(stranger.version, "?");
        EXPECT_TRUE(stranger.requirements->empty());
        EXPECT_FALSE(stranger.notes);
        EXPECT_FALSE(stranger.update);
    }
}

TEST(InstalledModsOf, AVersionOfAnotherNameIsNotTheFoldersVersion) {
    // The scan recognises version 1.0, which installs as the script Bar; the folder Foo keeps its match.
    const BrowsedMod foo = MakeMod("foo", {Noted("2.0", "Foo", {{"Foo/a.rb", "a"}}, "newest-needs"),
                                           Noted("1.0", "Bar", {{"Bar.rb", "b"}}, "old-needs")});
    const std::map<std::string, ModState> states = {{foo.id, State(ModStatus::Update, foo.known->at(1), false)}};
    // Records come back in the order of the names given. Bar equals the name of the recognised
    // version 1.0 and gets its number; Foo equals only the name of 2.0, so it shows "?" with the
    // newest requirements. Both belong to the same mod, whose state offers the update.
    const auto mods = InstalledMods::Of({"Bar", "Foo"}, Catalogue({foo}), states);
    EXPECT_EQ(mods->at(0).version, "1.0");
    EXPECT_EQ(mods->at(1).version, "?");
    EXPECT_EQ(mods->at(1).requirements->at(0).name, "newest-needs");
    EXPECT_TRUE(mods->at(1).update);
}

TEST(InstalledModsOf, TheMatchIsSharedWithTheListAndOutlivesIt) {
    const BrowsedMod foo = MakeMod("foo", {MakeVersion("1.0", "Foo", {{"Foo.rb", "a"}})});
    RecordList<BrowsedMod> known = Catalogue({foo});
    const BrowsedMod* listed = &known->at(0);
    const auto mods = InstalledMods::Of({"Foo"}, known, {});
    ASSERT_TRUE(mods->at(0).known);
    // Equal addresses prove that the record points into the catalogue's list and holds no copy of
    // the mod.
    EXPECT_EQ(&*mods->at(0).known, listed);
    // The mod keeps the list alive once nothing else holds it.
    known.reset();
    // Copied only after the list's own handle is gone, so the checks below read the mod through
    // what the record itself keeps alive.
    const InstalledMod copy = mods->at(0);
    EXPECT_EQ(copy.known->id, "site:foo");
    EXPECT_EQ(copy.known->known->at(0).name, "Foo");

    // Records still compare by the website mod's value, not by which list holds it.
    InstalledMod own = copy;
    own.known = foo;
    EXPECT_NE(&*own.known, &*copy.known);
    EXPECT_EQ(own, copy);
    // Equal records must have equal hashes, or unordered containers would treat them as different;
    // here the two hold their mod at different addresses.
    EXPECT_EQ(std::hash<InstalledMod>{}(own), std::hash<InstalledMod>{}(copy));
    own.known = MakeMod("bar", {MakeVersion("1.0", "Foo", {{"Foo.rb", "a"}})});
    EXPECT_NE(own, copy);
    own.known = std::nullopt;
    EXPECT_NE(own, copy);
    EXPECT_EQ(own.known, std::nullopt);
}

TEST(InstalledModsMatch, TheModWhoseRecognisedVersionHasTheNameWinsElseTheFirst) {
    const BrowsedMod first = MakeMod("first", {MakeVersion("1", "Shared", {{"Shared.rb", "a"}})});
    const BrowsedMod second = MakeMod("second", {MakeVersion("2", "x", {{"x.rb", "c"}}),
                                                 MakeVersion("1", "shared", {{"shared.rb", "b"}})});
    const BrowsedMod third = MakeMod("third", {MakeVersion("1", "Other", {{"Other.rb", "d"}})});
    const RecordList<BrowsedMod> known = Catalogue({first, second, third});
    // The mod listed second has a recognised version named "shared", so it beats the first, which
    // merely lists a version of that name. Once its state has no installed version, both match by
    // listing alone and the catalogue's order decides.
    std::map<std::string, ModState> states = {{first.id, State(ModStatus::Changed, std::nullopt, false)},
                                              {second.id, State(ModStatus::Update, second.known->at(1), true)}};
    EXPECT_EQ(InstalledMods::Match("SHARED", known, states)->id, "site:second");
    states[second.id] = State(ModStatus::Available, std::nullopt, false);
    EXPECT_EQ(InstalledMods::Match("SHARED", known, states)->id, "site:first");
    EXPECT_EQ(InstalledMods::Match("Nobody", known, states), nullptr);
    // Of agrees with Match.
    states[second.id] = State(ModStatus::Update, second.known->at(1), true);
    EXPECT_EQ(InstalledMods::Of({"SHARED"}, known, states)->at(0).known->id, "site:second");
    EXPECT_TRUE(InstalledMods::Same("Shared", "sHARED"));
    EXPECT_FALSE(InstalledMods::Same("Shared", "Shared2"));
}

TEST_F(ScanTest, ScanListsEveryModInPatchInNameOrder) {
    Put("Zeta.rb", "zeta");
    Put("Alpha/main.rb", "alpha");
    Put("Alpha/data.txt", "data");
    Put("Loose.rb", "my own");
    const BrowsedMod alpha = MakeMod(
        "alpha", {Noted("1.1", "Alpha", {{"Alpha/main.rb", HashOf("alpha")}, {"Alpha/data.txt", HashOf("data")}}, "z")},
        "1.2");
    const BrowsedMod zeta = MakeMod("zeta", {Noted("3", "Zeta", {{"Zeta.rb", HashOf("zeta")}}, "y")});
    // The trailing "/." checks that the game folder need not be spelled in its plainest form. The
    // catalogue lists zeta before alpha, so the order of the result must come from the names.
    const auto mods = InstalledMods::Scan(tree_.Path() + "/.", Catalogue({zeta, alpha}));
    ASSERT_EQ(mods->size(), 3u);
    EXPECT_EQ(mods->at(0).name, "Alpha");
    EXPECT_EQ(mods->at(0).version, "1.1");
    // Alpha's files match version 1.1 while the mod offers 1.2, hence the update. Zeta offers the
    // same version 3 that is installed, so it has none.
    EXPECT_TRUE(mods->at(0).update);
    EXPECT_EQ(mods->at(1).name, "Loose");
    EXPECT_FALSE(mods->at(1).known);
    EXPECT_EQ(mods->at(2).name, "Zeta");
    EXPECT_EQ(mods->at(2).version, "3");
    EXPECT_FALSE(mods->at(2).update);
}

}  // namespace
}  // namespace qw::test
