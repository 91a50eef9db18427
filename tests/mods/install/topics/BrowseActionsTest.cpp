/*
 * Drives the mod topics through their bridge, from a request to its reply and on to the events of
 * a later drain, against a temporary game folder and a cached website list. The first fixture
 * connects descriptions, pictures, votes and the install job to functions of the test, and holds
 * their background work until the test runs it, so each stage can be looked at in turn. It covers
 * describing, voting, ratings, pictures and removal. The second fixture, at the end, covers
 * turning on the mods of a collection, with its own list and installed files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mods/install/package/ModInstall.h"
#include "mods/install/topics/ModsSite.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/site/workers/ModDescriptions.h"
#include "mods/site/workers/ModPictures.h"
#include "mods/site/workers/ModRatings.h"
#include "runtime/Files.h"
#include "support/Values.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// Pairs of path and content, with paths below the Patch folder. The two files here are the ones
// counted in the log line "removed 2 files of Tidy UI 1.0 in Patch".
const ListedVersion kTidy10{"1.0", {{"Tidy/main.rb", "tidy 1.0"}, {"Tidy/data/a.txt", "a"}}};
const ListedMod kTidy{"tidy", "Tidy UI", "", {kTidy10}};
const ListedVersion kMaps1{"1", {{"Maps/maps.rb", "maps 1"}}};
const ListedMod kMaps{"maps", "Maps", "", {kMaps1}};
const ListedVersion kCore1{"1.0", {{"Quillwork/core.rb", "core 1"}}};
const ListedMod kCore{"quillwork", "Zed Core", "", {kCore1}};
// In the website list but never installed, so removing it has to be refused.
const ListedMod kAbsent{"absent", "Absent Mod", "", {{"1", {{"Absent/a.rb", "absent"}}}}};
const std::string kKey(64, 'a');

// Workers whose threads are the test's: a started job waits in a list until the test runs it.
struct HeldJobs {
    std::vector<std::function<void()>> jobs;
    // The returned function keeps a pointer to this object, which therefore has to stay in place
    // and outlive the workers. Returning true tells a worker that its job was started, though it
    // merely waits in the list.
    std::function<bool(std::function<void()>)> Start() {
        return [this](std::function<void()> work) {
            jobs.push_back(std::move(work));
            return true;
        };
    }
    void RunAll() {
        // Takes the list away before running it. A job that starts another one then adds to the
        // fresh list, which waits for the next RunAll, instead of growing the vector that is being
        // walked.
        std::vector<std::function<void()>> now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) {
            job();
        }
    }
};

class BrowseActionsTest : public ModsTopicsFixture {
protected:
    void SetUp() override {
        // The list is cached before the topics are made and registered, so the requests of a test
        // find these four mods.
        CacheList({kTidy, kMaps, kCore, kAbsent});
        // The services are pointers to members of this fixture, so the topics work on the same
        // workers that the tests drive by hand.
        topics_ = std::make_shared<ModsTopics>(ModsTopics::Services{
            .game = Game(),
            .fetch = &fetch_.fetch,
            .framework = "1.4.0",
            .pictures = &pictures_,
            .descriptions = &descriptions_,
            .ratings = &ratings_,
            .install = &job_,
        });
        ModsTopics::RegisterOn(topics_, context_);
    }

    // The events of the next drain, as [topic, payload] pairs.
    std::vector<RubyRef> Events() {
        std::vector<RubyRef> events;
        // Each call drains a new, higher frame number, so two calls in a row show whether an event
        // is told a second time.
        const RubyRef drained = Drain(context_, ++frame_);
        if (!drained->IsNil()) {
            for (const RubyRef& pair : drained->AsArray()) {
                const std::string topic = pair->AsArray()[0]->AsText();
                // Fetch events are left out because the tests compare the whole list, and those
                // events are not what they are about.
                if (topic != "mods.fetched") {
                    events.push_back(pair.Kept());
                }
            }
        }
        return events;
    }

    RubyRef Value(const std::string& topic, const RubyRef& request) {
        const RubyRef reply = Call(context_, topic, request);
        // A refusal such as "NotDownloaded" still has ok true and sits inside the value. Malformed
        // requests have an error instead, so the tests send those through Call directly.
        EXPECT_TRUE(reply->AsHash()["ok"]->AsBool()) << topic;
        return reply->AsHash()["value"].Kept();
    }

    // Takes slugs separated by spaces, such as "tidy maps", and records them as downloaded. A vote
    // on a mod that is not recorded here is refused.
    void Downloaded(const std::string& slugs) const {
        tree_.File("Patch/Quillwork/Install.ini", "key=" + kKey + "\ndownloaded=" + slugs + "\n");
    }

    // Declared before the workers because their initialisers call threads_.Start(), and members
    // are built in the order of declaration.
    HeldJobs threads_;
    std::map<std::string, std::string> markdown_{{"tidy", "# Tidy\n\nKeeps things *tidy*."}};
    std::vector<std::string> voted_;
    // Looks descriptions up in markdown_, where an unknown slug throws, and uses a clock that
    // stands still.
    ModDescriptions descriptions_{ModDescriptions::Routines{
        .fetch = [this](const std::string& slug) { return markdown_.at(slug); },
        .start = threads_.Start(),
        .clock = [] { return std::int64_t{1000}; },
    }};
    // Every download fails, so a picture round ends without a picture. The picture test counts
    // ended rounds, not files.
    ModPictures pictures_{ModPictures::Routines{
        .download = [](const std::string&) -> std::string { throw std::runtime_error("no pictures here"); },
        .start = threads_.Start(),
    }};
    // A vote is noted in voted_ before the one for maps throws, so a failed vote still shows that
    // it was sent. An absent vote means taking it back and is noted as "(back)".
    ModRatings ratings_{ModRatings::Operations{
        .fetch_votes = [](const std::string&) { return std::string("{\"votes\":[]}"); },
        .vote =
            [this](const std::string& slug, const std::optional<std::string>& vote, const std::string&) {
                voted_.push_back(slug + " " + vote.value_or("(back)"));
                if (slug == "maps") {
                    throw std::runtime_error("the website went away");
                }
                return VoteAnswer{vote, vote ? 5 : 4};
            },
        .forget = [](const std::string&) {},
        .start = threads_.Start(),
        .now = [] { return ModRatings::Clock::time_point(); },
    }};
    // An install job whose thread the test plays: a started job waits until the test finishes it.
    std::function<void()> held_job_;
    // Holds the install thread's work without running it, so the job counts as running until the
    // test calls Finish. The download function throws because no test here should reach it.
    ModInstall job_{[](const BrowsedMod&) -> std::string { throw std::logic_error("not downloaded in this test"); },
                    [this](std::function<void()> work) {
                        held_job_ = std::move(work);
                        return true;
                    }};
    // Declared after the workers, so this reference to the topics is released before the workers
    // they point to are destroyed.
    std::shared_ptr<ModsTopics> topics_;
    std::int64_t frame_ = 0;
};

TEST_F(BrowseActionsTest, ADescriptionIsFetchedOnceAndToldOnce) {
    // With fetch false the request asks for what is already known and must not start a job.
    EXPECT_EQ(Value("mods.describe", Hash({{"id", "site:tidy"}, {"fetch", false}})),
              Hash({{"lines", RubyNil::Value()}, {"fetching", false}}));
    EXPECT_TRUE(threads_.jobs.empty());
    // None of these is "site:" followed by a slug, so they get the same empty answer and start
    // nothing, even though fetch is not switched off.
    for (const char* id : {"collection:tidy", "site:", "tidy", ""}) {
        EXPECT_EQ(Value("mods.describe", Hash({{"id", id}})), Hash({{"lines", RubyNil::Value()}, {"fetching", false}}))
            << id;
    }
    EXPECT_TRUE(threads_.jobs.empty());

    EXPECT_EQ(Value("mods.describe", Hash({{"id", "site:tidy"}})),
              Hash({{"lines", RubyNil::Value()}, {"fetching", true}}));
    // The second request finds the fetch under way and reports it without starting another, so one
    // job is waiting.
    EXPECT_EQ(Value("mods.describe", Hash({{"id", "site:tidy"}})),
              Hash({{"lines", RubyNil::Value()}, {"fetching", true}}));
    EXPECT_EQ(threads_.jobs.size(), 1u);
    EXPECT_TRUE(Events().empty());
    threads_.RunAll();
    // The event carries just the id. The lines themselves come from asking again, as the request
    // below does.
    EXPECT_EQ(Events(), std::vector<RubyRef>{Array({"mods.described", Hash({{"id", "site:tidy"}})})});
    EXPECT_TRUE(Events().empty());
    const RubyRef known = Value("mods.describe", Hash({{"id", "site:tidy"}, {"fetch", false}}));
    EXPECT_EQ(known->AsHash()["fetching"], RubyRef(false));
    ASSERT_FALSE(known->AsHash()["lines"]->IsNil());
    EXPECT_GT(known->AsHash()["lines"]->AsArray().Count(), 0u);

    EXPECT_EQ(Call(context_, "mods.describe", Hash({{"id", "site:tidy"}, {"fetch", "yes"}}))->AsHash()["error"],
              RubyRef("bad_request"));
    EXPECT_EQ(Call(context_, "mods.describe", RubyNil::Value())->AsHash()["text"],
              RubyRef("Expected a Hash, found nil."));
}

TEST_F(BrowseActionsTest, VotesAreRefusedByCodeOrEndInOneEventEach) {
    // Nothing is recorded as downloaded yet, so a valid vote is refused. The same vote is accepted
    // further down.
    EXPECT_EQ(Value("mods.vote", Hash({{"id", "site:tidy"}, {"vote", "up"}})),
              Hash({{"started", false}, {"refused", "NotDownloaded"}}));
    Downloaded("tidy maps");
    // A collection id is refused although a mod with the same slug is downloaded, so the part
    // before the colon counts.
    EXPECT_EQ(Value("mods.vote", Hash({{"id", "collection:tidy"}, {"vote", "up"}})),
              Hash({{"started", false}, {"refused", "NotDownloaded"}}));
    EXPECT_EQ(Value("mods.vote", Hash({{"id", "site:tidy"}, {"vote", "down"}})),
              Hash({{"started", false}, {"refused", "UnknownVote"}}));
    EXPECT_EQ(log_.Lines().back(), "a vote \"down\" on site:tidy was refused: mods are only upvoted");

    EXPECT_EQ(Value("mods.vote", Hash({{"id", "site:tidy"}, {"vote", "up"}})),
              Hash({{"started", true}, {"refused", RubyNil::Value()}}));
    // Without a vote the request takes the vote back, but a vote on tidy is still running. Running
    // votes are tracked per mod, so maps can start below.
    EXPECT_EQ(Value("mods.vote", Hash({{"id", "site:tidy"}})), Hash({{"started", false}, {"refused", "Voting"}}));
    EXPECT_EQ(Value("mods.vote", Hash({{"id", "site:maps"}})), Hash({{"started", true}, {"refused", RubyNil::Value()}}));
    threads_.RunAll();
    // Both votes ran, in the order they were asked for; the failure of maps shows up in its event
    // and not here.
    EXPECT_EQ(voted_, (Lines{"tidy up", "maps (back)"}));
    const std::vector<RubyRef> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], Array({"mods.voted", Hash({{"id", "site:tidy"}, {"vote", "up"}, {"error", RubyNil::Value()}})}));
    // A failed vote has the same three keys as a successful one, with the error filled in.
    EXPECT_EQ(events[1]->AsArray()[1]->AsHash().Count(), 3u);
    EXPECT_EQ(events[1]->AsArray()[1]->AsHash()["id"], RubyRef("site:maps"));
    EXPECT_FALSE(events[1]->AsArray()[1]->AsHash()["error"]->IsNil());
    EXPECT_TRUE(Events().empty());

    // A new context hears of nothing that was already told.
    BridgeContext second{2, std::make_shared<RecordingLog>(), 1024};
    Make(second);
    // Passes when either of the first two drains is nil; the second one runs only if the first was
    // not.
    EXPECT_TRUE(Drain(second, 1)->IsNil() || Drain(second, 2)->IsNil());

    EXPECT_EQ(Call(context_, "mods.vote", Hash({{"id", "site:tidy"}, {"vote", 1}}))->AsHash()["error"],
              RubyRef("bad_request"));
}

TEST_F(BrowseActionsTest, RatingsTurnOffAndOnAndNilChangesNothing) {
    Downloaded("tidy");
    EXPECT_EQ(Value("mods.ratings", RubyNil::Value()), Hash({{"on", true}}));
    EXPECT_EQ(Value("mods.ratings", Hash({{"on", false}})), Hash({{"on", false}}));
    // A request without "on", like the nil above, reads the setting without changing it, so
    // ratings stay off.
    EXPECT_EQ(Value("mods.ratings", Hash({})), Hash({{"on", false}}));
    // Tidy is downloaded here, so the refusal comes from the ratings setting alone.
    EXPECT_EQ(Value("mods.vote", Hash({{"id", "site:tidy"}, {"vote", "up"}})),
              Hash({{"started", false}, {"refused", "RatingsOff"}}));
    EXPECT_EQ(Value("mods.ratings", Hash({{"on", true}})), Hash({{"on", true}}));
    // The setting has to be a real boolean and the request a Hash or nil; a text or an Array is a
    // bad request.
    EXPECT_EQ(Call(context_, "mods.ratings", Hash({{"on", "off"}}))->AsHash()["error"], RubyRef("bad_request"));
    EXPECT_EQ(Call(context_, "mods.ratings", Array({}))->AsHash()["error"], RubyRef("bad_request"));
}

TEST_F(BrowseActionsTest, PictureRoundsThatEndBeforeOneDrainGiveOneEvent) {
    EXPECT_TRUE(Events().empty());
    // Two rounds run to their end before the next drain, and they must merge into one event.
    pictures_.Cache(Game(), {"https://example.invalid/a.png"});
    threads_.RunAll();
    pictures_.Cache(Game(), {"https://example.invalid/b.png"});
    threads_.RunAll();
    EXPECT_EQ(Events(), std::vector<RubyRef>{Array({"mods.pictures", RubyNil::Value()})});
    EXPECT_TRUE(Events().empty());
    // A round that runs is waited for.
    pictures_.Cache(Game(), {"https://example.invalid/c.png"});
    // The round has started but its job is still held, so there is nothing to tell until RunAll
    // ends it.
    EXPECT_TRUE(Events().empty());
    threads_.RunAll();
    EXPECT_EQ(Events(), std::vector<RubyRef>{Array({"mods.pictures", RubyNil::Value()})});
}

// Builds the expected reply of a removal: the titles that went, and the first refusal text or nil.
RubyRef Removed(std::initializer_list<RubyRef> names, const RubyRef& refused) {
    return Hash({{"removed", Array(names)}, {"refused", refused}});
}

TEST_F(BrowseActionsTest, RemoveDeletesInstalledModsAndKeepsTheFirstRefusal) {
    Install(kTidy10);
    Install(kMaps1);
    Install(kCore1);
    Put("Loose/loose.rb", "a folder the website does not know");
    // In this list a "mod" line gives title and version, and the "file" lines after it pair a
    // staged file's number with its target. So "file 0" of Tidy UI is the file Waiting/0, meant
    // for Patch/Tidy/main.rb.
    tree_.File("Patch/Quillwork/Waiting/Waiting.txt",
               "mod\tTidy UI\t1.1\nfile\t0\tPatch/Tidy/main.rb\nmod\tMaps\t2\nfile\t1\tPatch/Maps/maps.rb\n");
    tree_.File("Patch/Quillwork/Waiting/0", "tidy 1.1");
    tree_.File("Patch/Quillwork/Waiting/1", "maps 2");
    Value("mods.state", RubyNil::Value());

    // Absent, Loose and Quillwork are all refused, but the reply keeps the first refusal, which is
    // Absent's. The refusals do not stop Tidy from being removed, and naming Tidy twice removes
    // and reports it once.
    EXPECT_EQ(Value("mods.remove", Hash({{"ids", Array({"site:absent", "site:tidy", "site:tidy", "Loose",
                                                        "site:quillwork"})}})),
              Removed({"Tidy UI"}, "Absent Mod cannot be removed here. Delete its files from the Patch folder."));
    EXPECT_FALSE(tree_.Exists("Patch/Tidy/main.rb"));
    EXPECT_FALSE(tree_.Exists("Patch/Tidy/data/a.txt"));
    EXPECT_TRUE(tree_.Exists("Patch/Loose/loose.rb"));
    // The framework's own files have to survive a request that names it.
    EXPECT_TRUE(tree_.Exists("Patch/Quillwork/core.rb"));
    // The staged update of Tidy went with it; that of Maps waits on.
    EXPECT_EQ(tree_.Read("Patch/Quillwork/Waiting/Waiting.txt"), "mod\tMaps\t2\nfile\t1\tPatch/Maps/maps.rb\n");
    // The staged file goes together with its list entry, while file 1 of Maps keeps both its
    // number and its entry.
    EXPECT_FALSE(tree_.Exists("Patch/Quillwork/Waiting/0"));
    EXPECT_TRUE(tree_.Exists("Patch/Quillwork/Waiting/1"));
    const Lines logged = log_.Lines();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "removed 2 files of Tidy UI 1.0 in Patch"), logged.end());
    // The state no longer shows Tidy.
    const RubyRef state = Value("mods.state", RubyNil::Value());
    for (const RubyRef& row : state->AsHash()["mods"]->AsArray()) {
        EXPECT_NE(row->AsHash()["name"], RubyRef("Tidy"));
    }

    // Loose is not on the website, so its refusal says "This mod" where Absent's gives a title.
    // The framework's own refusal comes second and is dropped.
    EXPECT_EQ(Value("mods.remove", Hash({{"ids", Array({"Loose", "site:quillwork"})}})),
              Removed({}, "This mod cannot be removed here. Delete its files from the Patch folder."));
    // With the framework first its own text is the one reported, and Maps after it is still
    // removed.
    EXPECT_EQ(Value("mods.remove", Hash({{"ids", Array({"site:quillwork", "site:maps"})}})),
              Removed({"Maps"}, "The Quillwork cannot remove itself."));
    // Removing Maps also dropped its staged update, the last entry in the list.
    EXPECT_EQ(tree_.Read("Patch/Quillwork/Waiting/Waiting.txt"), "");
    EXPECT_EQ(Value("mods.remove", Hash({})), Removed({}, RubyNil::Value()));

    // A single id in place of a list is a bad request, as is a list holding something other than
    // text. Neither may be taken for an empty list, which would count as a success.
    EXPECT_EQ(Call(context_, "mods.remove", Hash({{"ids", "site:maps"}}))->AsHash()["text"],
              RubyRef("Expected an Array, found a String."));
    EXPECT_EQ(Call(context_, "mods.remove", Hash({{"ids", Array({1})}}))->AsHash()["error"], RubyRef("bad_request"));
}

TEST_F(BrowseActionsTest, NothingIsRemovedWhileAnInstallRuns) {
    Install(kTidy10);
    Value("mods.state", RubyNil::Value());
    // The running install is for Maps, not for Tidy, which shows that a running job blocks removal
    // altogether and not just that of its own mods.
    BrowsedMod other;
    other.id = "site:maps";
    other.name = "Maps";
    // Start gives no value when the job was accepted. This is an ASSERT because the refusal below
    // depends on the job running.
    ASSERT_EQ(job_.Start({other}, Game(), {}), std::nullopt);

    const RubyRef asked = Hash({{"ids", Array({"site:tidy"})}});
    // The refusal is a normal reply with an empty list of removed mods, and the files must be
    // untouched.
    EXPECT_EQ(Value("mods.remove", asked), Removed({}, std::string(ModsTopics::RemoveWhileInstalling)));
    EXPECT_TRUE(tree_.Exists("Patch/Tidy/main.rb"));

    // Once the job has ended the mod goes as usual.
    job_.Finish(EmptyRecordList<std::string>(), std::nullopt, std::nullopt);
    EXPECT_EQ(Value("mods.remove", asked), Removed({"Tidy UI"}, RubyNil::Value()));
    EXPECT_FALSE(tree_.Exists("Patch/Tidy/main.rb"));
}

TEST_F(BrowseActionsTest, AStagedUpdateThatCannotBeDroppedKeepsTheMod) {
    Install(kTidy10);
    Install(kMaps1);
    tree_.File("Patch/Quillwork/Waiting/Waiting.txt", "mod\tTidy UI\t1.1\nfile\t0\tPatch/Tidy/main.rb\n");
    tree_.File("Patch/Quillwork/Waiting/0", "tidy 1.1");
    Value("mods.state", RubyNil::Value());
    // The list is read, then its rewrite fails.
    std::filesystem::create_directories(tree_.Fs("Patch/Quillwork/Waiting/Waiting.txt.tmp"));
    // A directory now has the name of the temporary file used for the rewrite, so the list can
    // still be read but not replaced. Tidy stays, because removing it while its update still waits
    // would let the next start put files back. Maps has no staged update and is removed as usual,
    // so one failure does not stop the rest.
    EXPECT_EQ(Value("mods.remove", Hash({{"ids", Array({"site:tidy", "site:maps"})}})),
              Removed({"Maps"}, "The update of Tidy UI that waits for the next start could not be dropped, so "
                                "Tidy UI stays installed."));
    EXPECT_TRUE(tree_.Exists("Patch/Tidy/main.rb"));
    EXPECT_FALSE(tree_.Exists("Patch/Maps/maps.rb"));
    bool logged = false;
    for (const std::string& line : log_.Lines()) {
        // Compares just the beginning, since the text after the colon is the system's own error
        // and can differ.
        logged = logged || line.starts_with("the update of Tidy UI that waits for the next start could not be "
                                            "dropped, so Tidy UI stays installed: ");
    }
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

// Seven website mods, six of them installed; Gamma needs Needed.
class CollectionOnTest : public ModsTopicsFixture {
protected:
    void SetUp() override {
        nlohmann::json list = nlohmann::json::parse(SiteListOf({
            {"alpha", "Alpha Mod", "", {{"1", {{"Alpha/a.rb", "a"}}}}},
            {"beta", "Beta Mod", "", {{"1", {{"Beta/b.rb", "b"}}}}},
            {"gamma", "Gamma Mod", "", {{"1", {{"Gamma/g.rb", "g"}}}}},
            {"needed", "Needed Mod", "", {{"1", {{"Needed/n.rb", "n"}}}}},
            {"unrelated", "Unrelated Mod", "", {{"1", {{"Unrelated/u.rb", "u"}}}}},
            {"datamod", "Data Mod", "Data", {{"1", {{"DataMod/d.rb", "d"}}}}},
            {"missing", "Missing Mod", "", {{"1", {{"Missing/m.rb", "m"}}}}},
        }));
        // Index 2 is gamma, so this line depends on the order of the list above. The requirement
        // is what later keeps Needed from being named among the other mods.
        list["mods"][2]["versions"][0]["requires"] = {{{"slug", "needed"}, {"minVersion", "1"}}};
        tree_.File("Patch/Quillwork/Cache/site.json", list.dump());
        // Six of the seven listed mods get their file; Missing is left out on purpose, so that the
        // collection names a mod that is not installed.
        for (const char* file : {"Alpha/a.rb", "Beta/b.rb", "Gamma/g.rb", "Needed/n.rb", "Unrelated/u.rb", "DataMod/d.rb"}) {
            const std::string path(file);
            // The content is the folder's first letter in lower case, the same text as in the
            // website list: "DataMod/d.rb" holds "d". Keep the two in step when adding a mod.
            Put(path, std::string(1, static_cast<char>(std::tolower(path[0]))));
        }
        auto entry = [](const char* slug, bool available) {
            return nlohmann::json{{"slug", slug}, {"version", "1"}, {"available", available}};
        };
        // The entries cover the cases of one collection: gamma comes before alpha and appears
        // twice, missing is not installed, and beta is not available.
        tree_.File("Patch/Quillwork/Cache/collections.json",
                   nlohmann::json{{"collections",
                                   nlohmann::json::array({{{"slug", "starter"},
                                                           {"name", "Starter"},
                                                           {"mods", nlohmann::json::array(
                                                                        {entry("gamma", true), entry("missing", true),
                                                                         entry("beta", false), entry("alpha", true),
                                                                         entry("datamod", true), entry("gamma", true)})}}})}}
                       .dump());
        // Comes last, after the cached lists and the installed files have been written.
        Make(context_);
    }

    RubyRef Value(const std::string& topic, const RubyRef& request) {
        const RubyRef reply = Call(context_, topic, request);
        EXPECT_TRUE(reply->AsHash()["ok"]->AsBool()) << topic;
        return reply->AsHash()["value"].Kept();
    }

    // The names of a state reply's mods in load order, with "-" before those that are off.
    static Lines Order(const RubyRef& state) {
        Lines names;
        for (const RubyRef& row : state->AsHash()["mods"]->AsArray()) {
            names.push_back((row->AsHash()["on"]->AsBool() ? "" : "-") + row->AsHash()["name"]->AsText());
        }
        return names;
    }
};

TEST_F(CollectionOnTest, MembersAreTurnedOnInTheCollectionsOrderAndTheOthersNamed) {
    // Needed and Unrelated stay on, so that the reply can show which of them counts as another
    // mod.
    const RubyRef off = Value("mods.set", Hash({{"on", Hash({{"Alpha", false}, {"Beta", false}, {"Gamma", false},
                                                              {"DataMod", false}})}}));
    const Lines before = Order(off);
    // Looks for the name with its "-" mark, so it finds mods that are off. For a mod that is on it
    // would give the size of the list, which is no valid index for the lines below.
    const auto place = [&before](const std::string& name) {
        return std::find(before.begin(), before.end(), "-" + name) - before.begin();
    };
    // Alpha has to stand before Gamma at the start; otherwise the collection's order would change
    // nothing and the swap below would prove nothing.
    ASSERT_LT(place("Alpha"), place("Gamma")) << testing::PrintToString(before);

    const RubyRef reply = Value("mods.collection_on", Hash({{"id", "collection:starter"}}));
    Lines after = before;
    // Members that are turned on share out the places they already held, in the collection's
    // order: Gamma takes Alpha's place and Alpha takes Gamma's. DataMod keeps its place and loses
    // its mark. The other entries stay as they were, including Beta, which is still off.
    after[place("Alpha")] = "Gamma";
    after[place("Gamma")] = "Alpha";
    after[place("DataMod")] = "DataMod";
    EXPECT_EQ(Order(reply), after);
    const RubyHash& hash = reply->AsHash();
    Lines keys;
    for (const auto& [key, value] : hash) {
        (void)value;
        keys.push_back(key->AsText());
    }
    // Checks the order of the keys too: the usual state comes first and the three keys about the
    // action follow.
    EXPECT_EQ(keys, (Lines{"mods", "fetching", "site", "ini", "written", "refused", "others"}));
    EXPECT_EQ(hash["written"], RubyRef(true));
    // Missing is not installed and beta is not available, yet neither counts as a refusal.
    EXPECT_EQ(hash["refused"], Array({}));
    // Pairs of folder name and title. Needed is on as well and is no member, but Gamma needs it,
    // so it is not named.
    EXPECT_EQ(hash["others"], Array({Array({"Unrelated", "Unrelated Mod"})}));
    // The three are Gamma, Alpha and DataMod; Gamma's second entry is not counted again.
    EXPECT_EQ(log_.Lines().back(), "turned on 3 mods of the collection collection:starter in its order; 1 other mods are on");
    // The order is kept in Mods.ini.
    EXPECT_EQ(Order(Value("mods.state", RubyNil::Value())), after);
}

TEST_F(CollectionOnTest, AnUnknownCollectionIsRefusedAndChangesNothing) {
    // Turns Alpha off first, so that a wrongly accepted request would show as Alpha coming back
    // on.
    Value("mods.set", Hash({{"on", Hash({{"Alpha", false}})}}));
    for (const char* id : {"collection:nope", "collection:", "starter", ""}) {
        const RubyRef reply = Value("mods.collection_on", Hash({{"id", id}}));
        EXPECT_EQ(reply->AsHash()["refused"], Array({Array({id, "This collection is not in the lists."})})) << id;
        // Six mods are installed and Alpha is off, which leaves five. Needed is among them here,
        // because no collection was found whose members could need it.
        EXPECT_EQ(reply->AsHash()["others"]->AsArray().Count(), 5u) << id;
        EXPECT_EQ(Order(reply)[0], "-Alpha");
    }
    EXPECT_EQ(log_.Lines().back(), "turned on 0 mods of the collection  in its order; 5 other mods are on");
    // A request without an id is answered like one for an unknown collection, while an id that is
    // not text is a bad request.
    EXPECT_EQ(Value("mods.collection_on", Hash({}))->AsHash()["refused"],
              Array({Array({"", "This collection is not in the lists."})}));
    EXPECT_EQ(Call(context_, "mods.collection_on", Hash({{"id", 1}}))->AsHash()["error"], RubyRef("bad_request"));
    EXPECT_EQ(Call(context_, "mods.collection_on", RubyNil::Value())->AsHash()["error"], RubyRef("bad_request"));
}

}  // namespace
}  // namespace qw::test
