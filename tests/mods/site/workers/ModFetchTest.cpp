/*
 * Drives a mod-list fetch worker through whole rounds without threads or network. Its start
 * routine only queues the round's work, and the test runs that work later, so the worker can be
 * checked between the start of a round and its end. The downloads answer with strings the fixture
 * holds, or throw when told to, and what the round did is read back from a temporary game folder
 * and its log. Time stands still unless a test moves it, so waits between rounds cost nothing.
 */
#include "mods/site/workers/ModFetch.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mods/site/SiteFeedException.h"
#include "mods/site/catalogue/ModCache.h"
#include "support/GameFolderFixture.h"
#include "support/TempFolder.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A fetch worker whose rounds the test runs itself, on its own thread, over fake downloads.
class ModFetchTest : public ::testing::Test {
protected:
    // The lambdas read the fixture's fields when they are called, not when they are made, so a
    // test can change an answer or a failure flag after the worker is built.
    ModFetch::Routines Routines() {
        return ModFetch::Routines{
            .site = [this] { return Answer(site_); },
            .collections = [this] { return Answer(collections_); },
            .filters = [this] { return Answer(filters_); },
            .votes =
                [this](const std::string& game) {
                    // Noted before the throw, so voted_ counts attempts, failed ones too.
                    voted_.push_back(game);
                    if (votes_fail_) {
                        throw std::runtime_error("the votes went astray");
                    }
                },
            .start =
                [this](std::function<void()> work) {
                    // A start can fail in two ways, by answering false or by throwing. In both the
                    // work is dropped and works_ stays as it was.
                    if (refuse_) {
                        return false;
                    }
                    if (throw_) {
                        throw std::bad_alloc();
                    }
                    works_.push_back(std::move(work));
                    return true;
                },
            .clock = [this] { return now_; },
        };
    }

    static std::string Answer(const std::string& bytes) {
        // The text "fail" stands for a download that throws; anything else is handed back as the
        // body.
        if (bytes == "fail") {
            throw SiteFeedException("The website could not be reached.");
        }
        return bytes;
    }

    // Runs the round started last.
    void RunStarted() {
        ASSERT_FALSE(works_.empty());
        // The work is taken out of the queue before it runs, so a start made from inside it could
        // add to works_ without touching the function that is running.
        std::function<void()> work = std::move(works_.back());
        works_.pop_back();
        work();
    }

    std::string Game() const { return tree_.Path(); }
    std::string Cached(std::string_view name) const {
        return tree_.Read(std::string(ModCache::Folder) + "/" + std::string(name));
    }

    TempTree tree_;
    GameLog log_{tree_};
    std::string site_ = R"({"mods":[]})";
    std::string collections_ = R"({"collections":[]})";
    std::string filters_ = R"({"categories":[],"keywords":[]})";
    bool votes_fail_ = false;
    bool refuse_ = false;
    bool throw_ = false;
    // Milliseconds: the tests add the counts of std::chrono::milliseconds to it.
    std::int64_t now_ = 5000000;
    std::vector<std::string> voted_;
    std::vector<std::function<void()>> works_;
    // Declared last, so the fields its routines read exist before it is built and are destroyed
    // after it.
    ModFetch fetch_{Routines()};
};

TEST_F(ModFetchTest, AgainTwiceStartsOneRound) {
    EXPECT_FALSE(fetch_.Running());
    EXPECT_FALSE(fetch_.Done());
    EXPECT_TRUE(fetch_.Again(Game()));
    // The first round is still queued and has not run a line, yet it already counts as running and
    // blocks both Again and Start.
    EXPECT_FALSE(fetch_.Again(Game()));
    EXPECT_FALSE(fetch_.Start(Game()));
    EXPECT_EQ(works_.size(), 1u);
    EXPECT_TRUE(fetch_.Running());
    EXPECT_FALSE(fetch_.Done());
    RunStarted();
    EXPECT_FALSE(fetch_.Running());
    EXPECT_TRUE(fetch_.Done());
    EXPECT_EQ(fetch_.Rounds(), 1);
    EXPECT_TRUE(fetch_.SiteKept());
    EXPECT_TRUE(fetch_.CollectionsKept());
    EXPECT_EQ(Cached("site.json"), site_);
    EXPECT_EQ(Cached("collections.json"), collections_);
    EXPECT_EQ(Cached("filters.json"), filters_);
    EXPECT_EQ(voted_, Lines{Game()});
    EXPECT_EQ(log_.Lines(), (Lines{"kept the website's list in the cache",
                                   "kept the website's collections in the cache",
                                   "kept the website's filters in the cache"}));
    // Start runs only the first round of the process; Again any later one.
    EXPECT_FALSE(fetch_.Start(Game()));
    EXPECT_TRUE(fetch_.Again(Game()));
    RunStarted();
    EXPECT_EQ(fetch_.Rounds(), 2);
}

TEST_F(ModFetchTest, AgainAfterWaitsForTheSpanSinceTheLastRoundEnded) {
    // With no earlier round there is no span to wait for, so this starts at once.
    EXPECT_TRUE(fetch_.AgainAfter(Game(), 30min));
    // The round starts at 5,000,000 ms and ends at 5,002,000 ms. The gap tells a span counted from
    // the end from one counted from the start: 30 minutes less 1 ms after the end is 6,801,999,
    // which is already 1,801,999 ms after the start, and it must still be refused.
    now_ += 2000;
    RunStarted();
    const std::int64_t ended = now_;
    struct Case {
        std::chrono::milliseconds since;
        bool starts;
    };
    for (const Case& c : {Case{10min, false}, Case{30min - 1ms, false}, Case{31min, true}}) {
        SCOPED_TRACE(c.since.count());
        now_ = ended + c.since.count();
        EXPECT_EQ(fetch_.AgainAfter(Game(), 30min), c.starts);
        EXPECT_EQ(fetch_.Running(), c.starts);
    }
    // Runs the round the 31 minute case started. The queue is empty afterwards, which shows that
    // the two refused cases queued nothing.
    RunStarted();
    EXPECT_EQ(fetch_.Rounds(), 2);
    EXPECT_TRUE(works_.empty());
}

TEST_F(ModFetchTest, ARefusedOrFailedStartLeavesNoTrace) {
    refuse_ = true;
    EXPECT_FALSE(fetch_.Again(Game()));
    EXPECT_FALSE(fetch_.Start(Game()));
    EXPECT_FALSE(fetch_.Running());
    refuse_ = false;
    throw_ = true;
    // The exception of the start routine reaches the caller, but the worker must first undo its
    // running state, or no later round could start.
    EXPECT_THROW(fetch_.Again(Game()), std::bad_alloc);
    EXPECT_FALSE(fetch_.Running());
    throw_ = false;
    // No round was started, so Start still starts the first one.
    EXPECT_TRUE(fetch_.Start(Game()));
    EXPECT_TRUE(fetch_.Running());
    // Rounds counts rounds that have ended, so the one just started is not in it yet.
    EXPECT_EQ(fetch_.Rounds(), 0);
}

// The three downloads stand alone: the failure of one neither stops the next nor spoils its
// result, and the round still counts as ended.
TEST_F(ModFetchTest, AFailingListBesideKeptCollectionsKeepsTheCachedList) {
    tree_.File(std::string(ModCache::Folder) + "/site.json", "the old list");
    site_ = "fail";
    ASSERT_TRUE(fetch_.Again(Game()));
    RunStarted();
    EXPECT_FALSE(fetch_.SiteKept());
    EXPECT_TRUE(fetch_.CollectionsKept());
    EXPECT_EQ(fetch_.Rounds(), 1);
    EXPECT_EQ(Cached("site.json"), "the old list");
    EXPECT_EQ(Cached("collections.json"), collections_);
    EXPECT_EQ(log_.Lines(), (Lines{"could not fetch the website's list, so the cache keeps its copy: "
                                   "SiteFeedException: The website could not be reached.",
                                   "kept the website's collections in the cache",
                                   "kept the website's filters in the cache"}));
}

TEST_F(ModFetchTest, AStoreThatFailsIsFetchedButNotKept) {
    // A file with the folder's name makes every store fail, while the downloads themselves go
    // well.
    tree_.File("Patch/Quillwork/Cache", "a file where the cache folder goes");
    ASSERT_TRUE(fetch_.Again(Game()));
    RunStarted();
    EXPECT_FALSE(fetch_.SiteKept());
    EXPECT_FALSE(fetch_.CollectionsKept());
    const Lines lines = log_.Lines();
    // Two lines for each of the three downloads: the reason of the failed store at the even index,
    // the outcome at the odd one.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].starts_with("could not keep site.json in the cache: ")) << lines[0];
    EXPECT_EQ(lines[1], "fetched the website's list, but could not keep it");
    EXPECT_EQ(lines[3], "fetched the website's collections, but could not keep it");
    EXPECT_EQ(lines[5], "fetched the website's filters, but could not keep it");
}

TEST_F(ModFetchTest, WithoutCollectionsNoneAreKept) {
    ModFetch::Routines routines = Routines();
    // An empty routine means that its step is skipped without a log line, rather than counted as a
    // failure.
    routines.collections = nullptr;
    routines.filters = nullptr;
    routines.votes = nullptr;
    // This second worker shares the fixture's queue, so RunStarted runs its round; fetch_ stays
    // idle and adds nothing to the log.
    ModFetch lean(std::move(routines));
    ASSERT_TRUE(lean.Again(Game()));
    RunStarted();
    EXPECT_TRUE(lean.SiteKept());
    EXPECT_FALSE(lean.CollectionsKept());
    EXPECT_FALSE(tree_.Exists(std::string(ModCache::Folder) + "/collections.json"));
    EXPECT_TRUE(voted_.empty());
    EXPECT_EQ(log_.Lines(), Lines{"kept the website's list in the cache"});
}

TEST_F(ModFetchTest, OldDllsAreCleanedOnlyWhileNoRoundHasEnded) {
    tree_.File("Patch/Tools/helper.dll.old");
    // The ending is matched whatever its case, so this one has to go as well.
    tree_.File("Patch/Tools/HELPER2.DLL.OLD");
    tree_.File("Patch/Tools/helper.dll");
    ASSERT_TRUE(fetch_.Again(Game()));
    RunStarted();
    EXPECT_FALSE(tree_.Exists("Patch/Tools/helper.dll.old"));
    EXPECT_FALSE(tree_.Exists("Patch/Tools/HELPER2.DLL.OLD"));
    EXPECT_TRUE(tree_.Exists("Patch/Tools/helper.dll"));
    // The same file is put back, so the only difference for the second round is that one has ended
    // before it.
    tree_.File("Patch/Tools/helper.dll.old");
    ASSERT_TRUE(fetch_.Again(Game()));
    RunStarted();
    EXPECT_TRUE(tree_.Exists("Patch/Tools/helper.dll.old"));
}

TEST_F(ModFetchTest, AFailingVoteRefreshIsLoggedAfterTheThreeDownloads) {
    // The votes come last, so their exception finds the three lists already stored. It is logged,
    // and the worker still returns to idle with the round counted.
    votes_fail_ = true;
    ASSERT_TRUE(fetch_.Again(Game()));
    RunStarted();
    EXPECT_TRUE(fetch_.SiteKept());
    EXPECT_TRUE(fetch_.CollectionsKept());
    EXPECT_EQ(fetch_.Rounds(), 1);
    EXPECT_FALSE(fetch_.Running());
    EXPECT_EQ(log_.Lines(), (Lines{"kept the website's list in the cache",
                                   "kept the website's collections in the cache",
                                   "kept the website's filters in the cache",
                                   "the fetch of the mod lists ended on an error: runtime_error: the votes went "
                                   "astray"}));
}

TEST_F(ModFetchTest, KeepGivesTheStepsResult) {
    // True, false and an exception give three different log lines, but the caller sees only true
    // or false: an exception comes back as false.
    EXPECT_TRUE(ModFetch::Keep("the thing", [] { return true; }));
    EXPECT_FALSE(ModFetch::Keep("the thing", [] { return false; }));
    EXPECT_FALSE(ModFetch::Keep("the thing", []() -> bool { throw std::invalid_argument("bad"); }));
    EXPECT_EQ(log_.Lines(), (Lines{"kept the thing in the cache", "fetched the thing, but could not keep it",
                                   "could not fetch the thing, so the cache keeps its copy: invalid_argument: bad"}));
}

}  // namespace
}  // namespace qw::test
