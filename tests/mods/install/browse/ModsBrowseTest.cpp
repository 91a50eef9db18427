/*
 * Runs whole browse calls against a temporary game folder and checks the reply hash the scripts
 * receive. A test sets the plan and the catalogue, which ModsBrowse asks for through two callables
 * on each call, and then browses; the fetch, picture and rating workers are real objects with
 * stubbed routines, so no thread starts. The first fixture checks what one reply or a short series
 * holds. The second changes one thing at a time and compares a browse object that lives through
 * all steps with one made on the spot, so that nothing kept between calls can go stale. In both,
 * the browse object holds pointers to the workers and is built after them.
 */
#include "mods/install/browse/ModsBrowse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/marshal/RubyHash.h"
#include "bridge/marshal/RubyNil.h"
#include "bridge/marshal/RubyValueException.h"
#include "mods/install/browse/BrowseMods.h"
#include "mods/site/ModThumbnails.h"
#include "mods/site/workers/ModFetch.h"
#include "mods/site/workers/ModPictures.h"
#include "mods/site/workers/ModRatings.h"
#include "runtime/InstallKey.h"
#include "support/TempFolder.h"
#include "support/Values.h"

namespace qw {
namespace {

using test::Array;
using test::Known;
using test::Plan;
using test::Planned;
using test::WebMod;

const RubyRef& At(const RubyRef& hash, std::string_view key) {
    return hash->AsHash()[key];
}

// Gives the keys in the order the hash holds them, so the checks that use it also fix the order of
// the reply.
std::vector<std::string> KeysOf(const RubyRef& hash) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : hash->AsHash()) {
        keys.push_back(key->AsText());
    }
    return keys;
}

// Turns a list of rows into their ids, in order. Each row needs a text under id, which rows of
// offered mods and of mods for other platforms both have.
std::vector<std::string> IdsOf(const RubyRef& rows) {
    std::vector<std::string> ids;
    for (const RubyRef& row : rows->AsArray()) {
        ids.push_back(At(row, "id")->AsText());
    }
    return ids;
}

// The eight signature bytes that begin a PNG file, without any image after them. None of them is
// zero, so they survive being passed as a C string.
const char* const kPng = "\x89PNG\r\n\x1a\n";

// A game folder with workers that never start a thread: the picture rounds run on the caller.
class ModsBrowseFixture : public ::testing::Test {
protected:
    ModsBrowseFixture()
        : fetch_(ModFetch::Routines{[]() -> std::string { throw std::runtime_error("offline"); }, nullptr, nullptr,
                                    nullptr,
                                    [this](std::function<void()>) {
                                        // Counts the attempts to start a fetch. The work is
                                        // dropped and false returned, so the site's list is never
                                        // loaded and the catalogue stays what the test set.
                                        ++fetches_;
                                        return false;
                                    },
                                    nullptr}),
          pictures_(ModPictures::Routines{[](const std::string&) -> std::string { throw std::runtime_error("no"); },
                                          [this](std::function<void()> work) {
                                              // Noted before the work runs, so the size of asked_
                                              // is the number of picture rounds that were started.
                                              // The work then runs to its end inside this call,
                                              // and any pruning is finished by the time Browse
                                              // returns.
                                              asked_.push_back(true);
                                              work();
                                              return true;
                                          }}),
          ratings_(ModRatings::Operations{
              [](const std::string&) -> std::string { return "{}"; },
              [](const std::string&, const std::optional<std::string>&, const std::string&) -> VoteAnswer {
                  throw std::runtime_error("no");
              },
              [](const std::string&) {}, [](std::function<void()>) { return false; },
              [] { return std::chrono::system_clock::now(); }}),
          browse_(ModsBrowse::Sources{tree_.Path(), "1.0", &fetch_, &pictures_, &ratings_,
                                      [](const std::string& page) { return !page.empty(); },
                                      [this](const std::string& path) { return Stamp(path); }, "pc"}) {}

    // The stamp the topics would give: the file's bytes stand in for its length and time.
    std::string Stamp(const std::string& path) const {
        try {
            // Cuts the game folder and the separator after it off the full path, because the tree
            // reads by relative path. Hashing the content makes two writes in quick succession
            // tell apart by what they hold, even when the length is the same, as with old b and
            // new b.
            return std::to_string(std::hash<std::string>{}(tree_.Read(path.substr(tree_.Path().size() + 1))));
        } catch (...) {
            // A file that cannot be read has a stamp of its own, so a cached file that appears or
            // goes away also counts as a change.
            return "-";
        }
    }

    // The plan and the catalogue are read from the fixture when Browse asks for them, so a test
    // can change either between two calls on the same browse_.
    RubyRef Browse(const RubyRef& request) {
        return browse_.Browse(
            request, [this] { return plan_; },
            [this] { return catalogue_; });
    }

    // Puts in a new list of offered mods and marks it as read. The mods for other platforms are
    // not touched. A test that offers a second list has to pass another stamp, since picture
    // rounds are tied to it.
    void Offer(std::vector<BrowsedMod> mods, std::string stamp = "1") {
        catalogue_.known = Known(std::move(mods));
        catalogue_.stamp = std::move(stamp);
        catalogue_.read = true;
    }

    // The order of these members matters: the folder and the counters come before the workers
    // whose routines use them, and browse_ comes after all three workers because its sources take
    // their addresses and the folder's path.
    test::TempTree tree_;
    int fetches_ = 0;
    std::vector<bool> asked_;
    ModFetch fetch_;
    ModPictures pictures_;
    ModRatings ratings_;
    ModsBrowse browse_;
    PlanResult plan_;
    ModsBrowse::Catalogue catalogue_;
};

TEST_F(ModsBrowseFixture, NilRequestWithoutACachedList) {
    const RubyRef reply = Browse(RubyNil::Value());
    // There is no found key, as the request did not ask to find a mod. The other parts are present
    // even without a list, so the scripts can read them without checking first.
    EXPECT_EQ(KeysOf(reply), (std::vector<std::string>{"fetching", "pictures", "site", "collections_kept", "total",
                                                       "collections_total", "picks", "filters", "mods", "updates",
                                                       "collections"}));
    EXPECT_EQ(At(reply, "site"), false);
    EXPECT_EQ(At(reply, "collections_kept"), false);
    EXPECT_EQ(At(reply, "total"), 0);
    EXPECT_EQ(At(reply, "picks"), 0);
    EXPECT_EQ(At(reply, "mods"), Array({}));
    // The three kinds of game translation are listed with a count of 0, so this filter does not
    // depend on what the mods offer. The last value of each entry tells whether it is picked.
    EXPECT_EQ(At(At(reply, "filters"), "games"),
              Array({Array({"english", 0, false}), Array({"russian", 0, false}), Array({"untranslated", 0, false})}));
    EXPECT_EQ(KeysOf(At(reply, "filters")), (std::vector<std::string>{"categories", "keywords", "languages", "games",
                                                                       "platform", "own_platform", "platforms"}));
    EXPECT_EQ(At(At(reply, "filters"), "platforms"), Array({"pc", "android", "any"}));
    // A list that was not read asks for no picture round.
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(fetches_, 0);
}

TEST_F(ModsBrowseFixture, OrderSearchAndUpdates) {
    // The files of version 1.0. The same text is written to Patch below, and that match is how the
    // installed copy is recognised as the older version.
    const std::map<std::string, std::string> old_files{{"b/main.rb", "old b"}};
    BrowsedMod a = WebMod("a").Name("alpha").Make();
    BrowsedMod b = WebMod("b", "2.0").Name("Bravo").Files({{"b/main.rb", "new b"}}).Older("1.0", old_files).Make();
    BrowsedMod c = WebMod("c", "2.0").Name("charlie").Tag("Data").Files({{"c/main.rb", "new c"}})
                       .Older("1.0", {{"c/main.rb", "old c"}}).Make();
    // The download counts run against the order of the names, so sorting by one cannot be mistaken
    // for sorting by the other. The list itself is offered as c, b, a, which is not the order by
    // name.
    a.meta.downloads = 5;
    b.meta.downloads = 50;
    c.meta.downloads = 500;
    Offer({c, b, a});
    tree_.File("Patch/b/main.rb", "old b");
    tree_.File("Patch/c/main.rb", "old c");
    SiteMod droid;
    droid.slug = "droid";
    droid.name = "Droid";
    catalogue_.elsewhere = MakeRecordList(std::vector<SiteMod>{droid});

    // The order is matched exactly, so DOWNLOADS is not known and the rows fall back to names.
    // Names are compared without case: by plain bytes Bravo would come before alpha, as capitals
    // sort first.
    const RubyRef by_name = Browse(test::Hash({{"order", "DOWNLOADS"}, {"find", "Bravo"}}));
    EXPECT_EQ(IdsOf(At(by_name, "mods")), (std::vector<std::string>{"site:a", "site:b", "site:c", "site:droid"}));
    EXPECT_EQ(At(by_name, "total"), 4);
    EXPECT_EQ(At(by_name, "found"), "site:b");
    // The Data mod with an update is listed, but not among the updates.
    EXPECT_EQ(IdsOf(At(by_name, "updates")), (std::vector<std::string>{"site:b"}));
    // Position 2 is charlie, the Data mod. Its status is update like Bravo's, and what keeps it
    // off the updates list is its tag.
    EXPECT_EQ(At(At(by_name, "mods")->AsArray()[2], "status"), "update");

    // The most downloaded comes first, 500, 50 and 5, and the mod for other platforms, which has
    // no count set, comes last.
    const RubyRef by_downloads = Browse(test::Hash({{"order", "downloads"}, {"find", "nothing"}}));
    EXPECT_EQ(IdsOf(At(by_downloads, "mods")), (std::vector<std::string>{"site:c", "site:b", "site:a", "site:droid"}));
    // A find that matches nothing still gives the key, with nil. The scripts can tell this from a
    // request that did not ask, where the key is absent.
    EXPECT_EQ(At(by_downloads, "found"), RubyNil::Value());

    // The search narrows the rows and nothing else: updates still lists b, and total still counts
    // all four mods. A nil find is treated like none at all.
    const RubyRef none = Browse(test::Hash({{"search", "zzz"}, {"find", RubyNil::Value()}}));
    EXPECT_EQ(At(none, "mods"), Array({}));
    EXPECT_EQ(IdsOf(At(none, "updates")), (std::vector<std::string>{"site:b"}));
    EXPECT_EQ(At(none, "total"), 4);
    EXPECT_FALSE(none->AsHash().ContainsKey(RubyRef("found")));

    const RubyRef searched = Browse(test::Hash({{"search", "ALPHA"}}));
    EXPECT_EQ(IdsOf(At(searched, "mods")), (std::vector<std::string>{"site:a"}));
}

TEST_F(ModsBrowseFixture, PicksNarrowTheRowsButNotTheCounts) {
    BrowsedMod a = WebMod("a").Make();
    BrowsedMod b = WebMod("b").Make();
    a.meta.languages = MakeRecordList(std::vector<std::string>{"ru"});
    // Only this mod names its platforms. The second reply depends on it: b names none and drops
    // out when android is picked.
    a.meta.platforms = MakeRecordList(std::vector<std::string>{"pc", "android"});
    b.meta.languages = MakeRecordList(std::vector<std::string>{"en"});
    Offer({a, b});
    const RubyRef reply = Browse(test::Hash({{"picks", test::Hash({{"languages", Array({"ru"})}})}}));
    EXPECT_EQ(IdsOf(At(reply, "mods")), (std::vector<std::string>{"site:a"}));
    EXPECT_EQ(At(reply, "picks"), 1);
    // Each entry holds the value, its display name, the count and whether it is picked. English
    // keeps its count of 1 although its mod is not among the rows, so a user can see what another
    // pick would give.
    EXPECT_EQ(At(At(reply, "filters"), "languages"),
              Array({Array({"en", "English", 1, false}), Array({"ru", "Russian", 1, true})}));
    const RubyRef android = Browse(test::Hash({{"picks", test::Hash({{"platform", "android"}})}}));
    EXPECT_EQ(IdsOf(At(android, "mods")), (std::vector<std::string>{"site:a"}));
    // The platform counts as one pick because it differs from pc, the own platform given to
    // browse_. In the first reply the single pick is the language.
    EXPECT_EQ(At(android, "picks"), 1);
    EXPECT_EQ(At(At(android, "filters"), "platform"), "android");
}

TEST_F(ModsBrowseFixture, RefusalsNameTheWrongKind) {
    struct Case {
        RubyRef request;
        std::string message;
    };
    // One wrong value for each entry of the request, and one for the request itself. The message
    // names the kind found, except for true, which is named by its value.
    const Case cases[] = {
        {Array({}), "Expected a Hash, found an Array."},
        {test::Hash({{"fetch", 1}}), "Expected true or false, found an Integer."},
        {test::Hash({{"search", 5}}), "Expected a String, found an Integer."},
        {test::Hash({{"order", Array({})}}), "Expected a String, found an Array."},
        {test::Hash({{"picks", "pc"}}), "Expected a Hash, found a String."},
        {test::Hash({{"find", true}}), "Expected a String, found true."},
    };
    for (const Case& c : cases) {
        // Reaching the failure line means the call accepted the value. It marks the test as failed
        // without ending it, and an exception of another type is not caught here and fails the
        // test by itself.
        try {
            Browse(c.request);
            ADD_FAILURE() << c.message;
        } catch (const RubyValueException& failure) {
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
    // The first count of 1 also shows that none of the refused requests above started a fetch, the
    // one with a number for fetch included. An explicit false leaves the count where it was.
    Browse(test::Hash({{"fetch", true}}));
    EXPECT_EQ(fetches_, 1);
    Browse(test::Hash({{"fetch", false}}));
    EXPECT_EQ(fetches_, 1);
}

TEST_F(ModsBrowseFixture, PicturesOncePerListStampAndNeverForAnUnreadList) {
    SiteThumbnail thumbnail;
    thumbnail.url = "https://mods.example/a.png";
    BrowsedMod a = WebMod("a").Make();
    a.thumbnail = thumbnail;
    // The two files differ in one point: the offered mod shows the picture of the first address,
    // and no mod shows the second. The same path rule serves the cache and this test, so the files
    // lie where pruning looks.
    const std::string kept = ModThumbnails::PathOf(thumbnail.url);
    const std::string other = ModThumbnails::PathOf("https://mods.example/gone.png");
    tree_.File(kept, kPng);
    tree_.File(other, kPng);

    // The list cannot be read: the cached pictures stay, however often the scripts ask.
    catalogue_.stamp = "broken";
    // An unread list looks like one without mods. If pruning ran on it, it would find no picture
    // in use and delete all of them, so a failed read must not start a round.
    catalogue_.read = false;
    Browse(RubyNil::Value());
    Browse(RubyNil::Value());
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(std::filesystem::exists(tree_.Fs(kept)));
    EXPECT_TRUE(std::filesystem::exists(tree_.Fs(other)));

    // A list that reads prunes to its own pictures, once per stamp.
    Offer({a}, "2");
    // The first browse with stamp 2 starts the round and the second finds the stamp already
    // served, which is why one round is counted for two calls.
    const RubyRef reply = Browse(RubyNil::Value());
    Browse(RubyNil::Value());
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(tree_.Fs(kept)));
    EXPECT_FALSE(std::filesystem::exists(tree_.Fs(other)));
    // The round has ended by the time the rows are read, so the path is filled in and the reply no
    // longer reports pictures as being loaded.
    EXPECT_EQ(At(At(reply, "mods")->AsArray()[0], "picture"), kept);
    EXPECT_EQ(At(reply, "pictures"), false);

    // A list that reads and shows no pictures prunes them all.
    Offer({WebMod("a").Make()}, "3");
    // An empty set of pictures from a list that did read is a true answer. The round has to start
    // even with nothing to load, because it is also what removes the old files.
    Browse(RubyNil::Value());
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(tree_.Fs(kept)));
}

// The rows of one list are partly kept between browses: what the plan, the states and the picture
// folder give must still follow them, browse after browse.
TEST_F(ModsBrowseFixture, RowsOfOneListFollowThePlanAndThePicturesBetweenBrowses) {
    VersionNotes notes;
    // The conflict with c has no effect in the steps below, where c is not installed. It is used
    // at the end, when the plan gains and loses that mod.
    notes.conflicts = MakeRecordList(std::vector<SiteConflict>{{"c", "Both draw the map."}});
    SiteThumbnail thumbnail;
    thumbnail.url = "https://mods.example/a.png";
    BrowsedMod a = WebMod("a").Needs("b", "2.0").Notes(notes).Make();
    a.thumbnail = thumbnail;
    Offer({a, WebMod("b").Name("Bee").Make(), WebMod("c").Name("Sea").Make()});
    // References into the offered list, whose addresses go into the plans below. The list must not
    // be replaced while they are used, so this test offers just once and all browses share one
    // stamp.
    const BrowsedMod& b = (*catalogue_.known)[1];
    const BrowsedMod& c = (*catalogue_.known)[2];
    const std::string picture = ModThumbnails::PathOf(thumbnail.url);
    // Browses again on each call and picks a's row by its id, so a step does not depend on the
    // order of the rows. If the row were missing, an empty reference would come back, and the
    // lookups below could not work on it.
    const auto row_a = [this] {
        const RubyRef reply = Browse(RubyNil::Value());
        for (const RubyRef& row : At(reply, "mods")->AsArray()) {
            if (At(row, "id") == RubyRef("site:a")) {
                return row;
            }
        }
        return RubyRef();
    };

    struct Step {
        const char* what;
        std::vector<PlannedMod> planned;
        bool picture_cached;
        RubyRef needs;
    };
    // Mod a needs b at 2.0. With nothing installed the row points to the website mod; at 1.0 the
    // state is version, and at 2.0 it is on. The folder bee is not the website's folder, so the id
    // is nil in both. The last step goes back to the start and must give the first answer again,
    // which fails if a kept row holds on to an older plan.
    const std::vector<Step> steps = {
        {"nothing installed", {}, false, Array({Array({"Bee", "2.0", "missing", "", "", "site:b"})})},
        {"the provider installed at an older version", {Planned("bee", &b, true, "1.0")}, true,
         Array({Array({"Bee", "2.0", "version", "1.0", "bee", RubyNil::Value()})})},
        {"the provider updated", {Planned("bee", &b, true, "2.0")}, true,
         Array({Array({"Bee", "2.0", "on", "2.0", "bee", RubyNil::Value()})})},
        {"everything removed again", {}, false, Array({Array({"Bee", "2.0", "missing", "", "", "site:b"})})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        plan_ = Plan(step.planned);
        if (step.picture_cached) {
            tree_.File(picture, kPng);
        } else {
            // Removing a file that does not exist returns false and does not throw, so the first
            // step may run this before any picture was written.
            std::filesystem::remove(tree_.Fs(picture));
        }
        const RubyRef row = row_a();
        EXPECT_EQ(At(row, "needs"), step.needs);
        EXPECT_EQ(At(row, "picture"), step.picture_cached ? RubyRef(picture) : RubyNil::Value());
    }

    // A conflict that an installed mod's keys meet shows in the details, and goes with the mod.
    plan_ = Plan({Planned("c", &c)});
    // The row is on and carries the folder name c. The list and its stamp are the same as before,
    // so the details have to be worked out from the new plan and not taken from what was kept.
    EXPECT_EQ(At(At(row_a(), "details"), "conflicts"), Array({Array({"Sea", "Both draw the map.", true, "c"})}));
    plan_ = Plan({});
    EXPECT_EQ(At(At(row_a(), "details"), "conflicts"), Array({}));
}

TEST_F(ModsBrowseFixture, CollectionsAndFiltersRememberedByStamp) {
    Offer({WebMod("a").Name("Alpha").Make()});
    // Written where the browse looks for the cached collections. The first has an author and a
    // member that is offered, the second has neither, so a search can tell them apart.
    tree_.File("Patch/Quillwork/Cache/collections.json",
               R"({"collections":[{"slug":"starter","name":"Starter Pack","author":"Ann","mods":[{"slug":"a","version":"1.0","available":true}]},)"
               R"({"slug":"other","name":"Other","mods":[]}]})");
    tree_.File("Patch/Quillwork/Cache/filters.json", R"({"keywords":[{"value":"cute"}]})");
    const RubyRef all = Browse(RubyNil::Value());
    EXPECT_EQ(At(all, "collections_kept"), true);
    EXPECT_EQ(At(all, "collections_total"), 2);
    ASSERT_EQ(At(all, "collections")->AsArray().Count(), 2u);
    const RubyRef starter = At(all, "collections")->AsArray()[0];
    EXPECT_EQ(At(starter, "id"), "collection:starter");
    EXPECT_EQ(At(At(starter, "mods")->AsArray()[0], "id"), "site:a");
    // The starter collection is known but gives no page, which is an empty text. No value at all
    // means the id names no collection: an empty slug, an unknown one, or an id that begins with
    // site and not collection.
    EXPECT_EQ(browse_.CollectionPage("collection:starter"), "");
    EXPECT_EQ(browse_.CollectionPage("collection:"), std::nullopt);
    EXPECT_EQ(browse_.CollectionPage("collection:nothing"), std::nullopt);
    EXPECT_EQ(browse_.CollectionPage("site:starter"), std::nullopt);

    // The word matches the author Ann without regard to case. As with mods, the total keeps
    // counting both collections while the list holds the one that fits.
    const RubyRef searched = Browse(test::Hash({{"search", "ann"}}));
    EXPECT_EQ(At(searched, "collections_total"), 2);
    EXPECT_EQ(At(searched, "collections")->AsArray().Count(), 1u);

    // New content gives the file a new stamp, so it is read again. What was remembered has to go
    // when the file no longer parses; otherwise the reply would keep showing two collections that
    // are not in the cache.
    tree_.File("Patch/Quillwork/Cache/collections.json", "not json");
    const RubyRef broken = Browse(RubyNil::Value());
    EXPECT_EQ(At(broken, "collections_kept"), false);
    EXPECT_EQ(At(broken, "collections_total"), 0);
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// The reply of a browse that keeps its rows and reply parts between calls, checked against the reply
// of a browse that keeps nothing, as each thing the rows read changes alone. The picture worker holds
// its rounds until the test runs them, so it can be seen running.
class ModsBrowseKeptFixture : public ::testing::Test {
protected:
    ModsBrowseKeptFixture()
        : fetch_(ModFetch::Routines{[]() -> std::string { throw std::runtime_error("offline"); }, nullptr, nullptr,
                                    nullptr, [](std::function<void()>) { return false; }, nullptr}),
          pictures_(ModPictures::Routines{[](const std::string&) -> std::string { throw std::runtime_error("no"); },
                                          [this](std::function<void()> work) {
                                              // The round is kept and true returned, so the worker
                                              // counts as running until RunHeldPictures is called.
                                              // That gives the test control over when the reply
                                              // changes because of it.
                                              held_.push_back(std::move(work));
                                              return true;
                                          }}),
          ratings_(ModRatings::Operations{
              [](const std::string&) -> std::string { return "{}"; },
              [](const std::string&, const std::optional<std::string>& vote, const std::string&) {
                  // Answers with the vote it was given and a count of 42. The mod's own count is
                  // 7, so a counted upvote shows in the row.
                  return VoteAnswer{vote, 42};
              },
              [](const std::string&) {}, [](std::function<void()>) { return false; },
              [] { return std::chrono::system_clock::now(); }}),
          browse_(Sources()) {}

    // Used for browse_ and for each fresh object, so both read the same folder and the same
    // workers. Any difference between their replies then comes from what browse_ has kept.
    ModsBrowse::Sources Sources() {
        return ModsBrowse::Sources{tree_.Path(), "1.0", &fetch_, &pictures_, &ratings_,
                                   [](const std::string& page) { return !page.empty(); },
                                   [this](const std::string& path) { return Stamp(path); }, "pc"};
    }

    std::string Stamp(const std::string& path) const {
        try {
            return std::to_string(std::hash<std::string>{}(tree_.Read(path.substr(tree_.Path().size() + 1))));
        } catch (...) {
            return "-";
        }
    }

    // Takes the browse object as an argument so that the long-lived and the fresh one get the same
    // request, catalogue and plan.
    RubyRef Browse(ModsBrowse& browse) {
        return browse.Browse(
            request_, [this] { return plan_(); }, [this] { return catalogue_; });
    }

    // The reply of a browse that has kept nothing yet and asks for no picture round of its own.
    RubyRef Fresh() {
        ModsBrowse fresh(Sources());
        // The picture worker is shared. A round started by the fresh object would land in held_
        // and show as running in the replies that follow, so the current stamp is marked as served
        // before the browse.
        fresh.CachePictures(catalogue_.stamp, false, {});
        return Browse(fresh);
    }

    void RunHeldPictures() {
        // The works are moved out first, so one that starts a new round adds it to held_ without
        // disturbing this loop. A moved-from vector has no promised content, hence the clear.
        std::vector<std::function<void()>> held = std::move(held_);
        held_.clear();
        for (std::function<void()>& work : held) {
            work();
        }
    }

    test::TempTree tree_;
    std::vector<std::function<void()>> held_;
    ModFetch fetch_;
    ModPictures pictures_;
    ModRatings ratings_;
    ModsBrowse browse_;
    // Made again at each call, as the topics do, so equal plans come as new objects.
    std::function<PlanResult()> plan_ = [] { return test::Plan({}); };
    RubyRef request_ = RubyNil::Value();
    ModsBrowse::Catalogue catalogue_;
};

TEST_F(ModsBrowseKeptFixture, EachThingTheRowsReadChangedAloneGivesAFreshAnswer) {
    SiteThumbnail thumbnail;
    thumbnail.url = "https://mods.example/a.png";
    BrowsedMod a = WebMod("a").Name("Alpha").Make();
    a.thumbnail = thumbnail;
    a.meta.upvotes = 7;
    a.meta.languages = MakeRecordList(std::vector<std::string>{"ru"});
    a.meta.downloads = 5;
    // The name equals the value, so the step that caches filter options can be seen: it turns the
    // same category into Maps and Places.
    a.meta.categories = MakeRecordList(std::vector<SiteCategory>{{"maps", "maps"}});
    const std::map<std::string, std::string> old_b{{"b/main.rb", "old b"}};
    // The old and the new file differ in length as well as in text, five bytes against six, so the
    // switch between the versions can be noticed by size or by content.
    BrowsedMod b = WebMod("b", "2.0").Name("Bravo").Files({{"b/main.rb", "new b!"}}).Older("1.0", old_b).Make();
    b.meta.downloads = 50;
    // Held here as well as in the catalogue. A later step puts another list in the catalogue, and
    // listed_b, which the plans go on using, points into this one.
    const RecordList<BrowsedMod> first = Known({a, b});
    catalogue_.known = first;
    catalogue_.stamp = "1";
    catalogue_.read = true;
    const BrowsedMod* listed_b = &(*first)[1];
    const std::string picture = ModThumbnails::PathOf(thumbnail.url);
    tree_.File(picture, kPng);
    const std::string game = tree_.Path();

    struct Step {
        const char* what;
        std::function<void()> change;
        // Whether the reply must differ from the one before.
        bool changes;
    };
    // The steps build on each other: each starts from the folder, request, plan and workers the
    // last one left, so moving one can change what those after it prove. Three expect the same
    // reply, and two of these give an equal request or plan as a new object, which shows that kept
    // parts are compared by value and not by address.
    const std::vector<Step> steps = {
        {"the first browse, which asks for a picture round", [] {}, true},
        {"the picture round done", [&] { RunHeldPictures(); }, true},
        {"the same browse again", [] {}, false},
        {"another search", [this] { request_ = test::Hash({{"search", "bravo"}}); }, true},
        {"another order", [this] { request_ = test::Hash({{"order", "downloads"}}); }, true},
        {"a pick", [this] { request_ = test::Hash({{"order", "downloads"}, {"picks", test::Hash({{"languages", Array({"ru"})}})}}); },
         true},
        {"the same pick in a new request", [this] { request_ = test::Hash({{"order", "downloads"}, {"picks", test::Hash({{"languages", Array({"ru"})}})}}); },
         false},
        {"no picks again", [this] { request_ = test::Hash({{"order", "downloads"}}); }, true},
        {"a picture removed", [&] { std::filesystem::remove(tree_.Fs(picture)); }, true},
        {"the picture worker running", [&] { pictures_.Cache(game, {thumbnail.url}); }, true},
        {"the picture worker done", [&] { RunHeldPictures(); }, true},
        {"a picture arriving", [&] { tree_.File(picture, kPng); }, true},
        {"a mod this install downloaded",
         [&] {
             // The downloaded mark is stored with this install's key, so the key has to be there
             // first. A failed assertion here leaves only this lambda; the loop over the steps
             // goes on.
             ASSERT_TRUE(InstallKey::Bearer(game));
             InstallKey::ChangeDownloaded(game, "a", true);
         },
         true},
        {"an upvote counted", [&] { ratings_.Run(game, "a", std::string("up")); }, true},
        {"ratings off", [&] { ratings_.Turn(game, false); }, true},
        {"ratings on", [&] { ratings_.Turn(game, true); }, true},
        {"a mod installed", [&] { tree_.File("Patch/b/main.rb", "old b"); }, true},
        {"the mod updated", [&] { tree_.File("Patch/b/main.rb", "new b!"); }, true},
        {"the mod in the plan",
         [&] { plan_ = [listed_b] { return test::Plan({test::Planned("bee", listed_b, true, "2.0")}); }; }, true},
        {"the mod turned off",
         [&] { plan_ = [listed_b] { return test::Plan({test::Planned("bee", listed_b, false, "2.0")}); }; }, true},
        {"the same plan made again", [] {}, false},
        {"collections cached",
         [&] {
             // The member b is installed and in the plan at this point, so the next step, which
             // removes its file, must also reach the collection's row and not just the mod's own.
             tree_.File("Patch/Quillwork/Cache/collections.json",
                        R"({"collections":[{"slug":"pack","name":"Pack","mods":[{"slug":"b","version":"2.0"}]}]})");
         },
         true},
        {"the collection's member removed", [&] { std::filesystem::remove(tree_.Fs("Patch/b/main.rb")); }, true},
        {"a search only the collection matches",
         [this] { request_ = test::Hash({{"order", "downloads"}, {"search", "pack"}}); }, true},
        {"a search the collection does not match",
         [this] { request_ = test::Hash({{"order", "downloads"}, {"search", "alpha"}}); }, true},
        {"no search again", [this] { request_ = test::Hash({{"order", "downloads"}}); }, true},
        {"filter options cached",
         [&] {
             tree_.File("Patch/Quillwork/Cache/filters.json",
                        R"({"categories":[{"value":"maps","name":"Maps and Places"}]})");
         },
         true},
        {"a new list",
         [&] {
             // The list gets a new stamp along with its new content, as the stamp is what marks a
             // list as another one. Mods a and b are copies of the same values, so the added c is
             // the one new row.
             catalogue_.known = Known({a, b, WebMod("c").Make()});
             catalogue_.stamp = "2";
         },
         true},
        {"a mod for other platforms listed",
         [&] {
             SiteMod droid;
             droid.slug = "droid";
             droid.name = "Droid";
             // The stamp stays at 2 here although the reply has to change. Kept parts therefore
             // cannot rest on the stamp alone and have to notice the new list of mods for other
             // platforms too.
             catalogue_.elsewhere = MakeRecordList(std::vector<SiteMod>{droid});
         },
         true},
        {"a find", [this] { request_ = test::Hash({{"order", "downloads"}, {"find", "droid"}}); }, true},
    };
    // Empty before the first step, so the first reply differs from it and that step can be marked
    // as a change.
    RubyRef last;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The long-lived object goes first. Its first browse starts a picture round, which the
        // reply shows as running; a fresh reply taken before that would not show it, and the two
        // would differ.
        const RubyRef reply = Browse(browse_);
        EXPECT_EQ(reply, Fresh());
        if (step.changes) {
            // Guards against a step that has no effect. Without it, a change that failed to reach
            // the reply would still pass, since both objects would agree on the old answer.
            EXPECT_NE(reply, last);
        } else {
            // Equal content alone would also hold if the rows were built again. Comparing the
            // addresses of the two lists shows that the kept one was really reused.
            EXPECT_EQ(reply, last);
            // Nothing changed: the same rows are handed out again.
            EXPECT_EQ(At(reply, "mods").get(), At(last, "mods").get());
        }
        last = reply;
    }
}

}  // namespace
}  // namespace qw
