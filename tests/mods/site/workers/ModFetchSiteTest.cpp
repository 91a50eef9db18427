/*
 * Runs whole fetch rounds against the local website and checks what ends up in the cache folder. A
 * round asks for the mod list, the collections and the filters in that order, and a list that
 * arrives and reads replaces its cached file, while a failed one leaves the old file and does not
 * stop the rest. Most of the tests go through Round, which joins the worker's threads before
 * anything is compared; the last one uses the worker's own thread and has to poll.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mods/site/SiteFeed.h"
#include "mods/site/SiteFixture.h"
#include "mods/site/catalogue/ModCache.h"
#include "mods/site/catalogue/SiteCollections.h"
#include "mods/site/catalogue/SiteFilters.h"
#include "mods/site/workers/JoinedThreads.h"
#include "mods/site/workers/ModFetch.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Readable on both builds: the Windows build reads the old form's file list beside the package.
const std::string List = R"({"mods":[{"slug":"tidy","name":"Tidy","versions":[{"version":"1.0",)"
                         R"("uploadedAt":"2024-05-01T10:00:00Z","package":{"url":"/f.zip","sha256":"00"},)"
                         R"("files":[]}]}]})";
const std::string Collections = R"({ "collections": [ {"slug": "starter", "mods": []} ] })";
const std::string Filters = R"({"categories":[{"slug":"ui","name":"Interface"}],"keywords":[]})";

// Fetch rounds against the local website, through a client of the test's own.
class ModFetchSite : public SiteFixture {
protected:
    // The routines keep a reference to the client, so it must outlive the rounds that use it.
    ModFetch::Routines Routines(const HttpClient& http) {
        return ModFetch::Routines{
            .site = [&http] { return SiteFeed::FetchList(http); },
            .collections = [&http] { return SiteCollections::FetchList(http); },
            .filters = [&http] { return SiteFilters::FetchList(http); },
            .votes = nullptr,
            .start = threads_.Start(),
            .clock = nullptr,
        };
    }

    void ServeAll() {
        site_.Serve("/api/mods?schema=4", SiteAnswer::Ok(List));
        site_.Serve("/api/collections", SiteAnswer::Ok(Collections));
        site_.Serve("/api/mods/filters", SiteAnswer::Ok(Filters));
    }

    // Plain marker texts, unlike anything the site sends, so a test can tell a kept copy from a
    // replaced one.
    void KeepOldCopies() {
        tree_.File(std::string(ModCache::Folder) + "/site.json", "old list");
        tree_.File(std::string(ModCache::Folder) + "/collections.json", "old collections");
        tree_.File(std::string(ModCache::Folder) + "/filters.json", "old filters");
    }

    std::string Cached(std::string_view name) const {
        return tree_.Read(std::string(ModCache::Folder) + "/" + std::string(name));
    }

    // Runs one round to its end and gives how long it took.
    std::chrono::milliseconds Round(ModFetch& fetch) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(fetch.Again(tree_.Path()));
        threads_.JoinAll();
        EXPECT_FALSE(fetch.Running());
        // Counts from the worker's creation, so a ModFetch can go through this helper just once;
        // the stall cases make a new one for each.
        EXPECT_EQ(fetch.Rounds(), 1);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    JoinedThreads threads_;
    // Short limits keep the stalling cases quick: a request must be complete within 1.5 seconds.
    HttpClient quick_{{.timeout = 1000ms, .deadline = 1500ms}};
};

TEST_F(ModFetchSite, ARoundFetchesTheThreeListsInOrderAndKeepsThemAsSent) {
    ServeAll();
    KeepOldCopies();
    ModFetch fetch(Routines(SiteFeed::Http()));
    Round(fetch);
    EXPECT_TRUE(fetch.SiteKept());
    EXPECT_TRUE(fetch.CollectionsKept());
    EXPECT_EQ(Targets(), (Lines{"/api/mods?schema=4", "/api/collections", "/api/mods/filters"}));
    // Compared with the exact text served, because the cache holds the body as sent and not a
    // rewritten form.
    EXPECT_EQ(Cached("site.json"), List);
    EXPECT_EQ(Cached("collections.json"), Collections);
    EXPECT_EQ(Cached("filters.json"), Filters);
    EXPECT_EQ(Logged(), (Lines{"website GET /api/mods: 200", "kept the website's list in the cache",
                               "website GET /api/collections: 200", "kept the website's collections in the cache",
                               "website GET /api/mods/filters: 200", "kept the website's filters in the cache"}));
}

TEST_F(ModFetchSite, AnUnreadableListKeepsTheCachedOne) {
    ServeAll();
    // Replaces the answer that ServeAll set for this address with valid JSON of the wrong shape:
    // "mods" is an object where a list is needed.
    site_.Serve("/api/mods?schema=4", SiteAnswer::Ok(R"({"mods": {}})"));
    KeepOldCopies();
    ModFetch fetch(Routines(SiteFeed::Http()));
    Round(fetch);
    EXPECT_FALSE(fetch.SiteKept());
    EXPECT_TRUE(fetch.CollectionsKept());
    EXPECT_EQ(Cached("site.json"), "old list");
    EXPECT_EQ(Cached("collections.json"), Collections);
    const Lines lines = Logged();
    // Stops here when lines are missing, since the checks below index up to lines[2].
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "website GET /api/mods: 200");
    EXPECT_TRUE(lines[1].starts_with("the website's mod list could not be read: ")) << lines[1];
    EXPECT_EQ(lines[2], "could not fetch the website's list, so the cache keeps its copy: SiteFeedException: "
                        "The mod list of the website could not be read.");
}

struct StallCase {
    const char* name;
    SiteAnswer list;
};

TEST_F(ModFetchSite, ARedirectedStalledOrDrippingListEndsItsRoundWithTheCacheKept) {
    // Leading spaces are legal in JSON, so this body would read if it arrived in full; its slow
    // pace is what makes it fail.
    SiteAnswer drip = SiteAnswer::Ok(std::string(100000, ' ') + List);
    drip.drip = 200ms;
    SiteAnswer stall = SiteAnswer::Ok(List);
    stall.stall_after_headers = true;
    SiteAnswer silent;
    silent.silent = true;
    const std::vector<StallCase> cases = {
        {"redirect", SiteAnswer::Redirect(302, On("/elsewhere"))},
        {"drip", drip},
        {"stall", stall},
        {"silent", silent},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case served and asked, so that the targets below hold this
        // round alone.
        site_.Clear();
        ServeAll();
        // A readable list waits at the redirect's goal. If the client followed the redirect, the
        // list would be kept and "/elsewhere" would appear among the targets.
        site_.Serve("/elsewhere", SiteAnswer::Ok(List));
        site_.Serve("/api/mods?schema=4", c.list);
        KeepOldCopies();
        ModFetch fetch(Routines(quick_));
        // The failing list may use up to 1.5 seconds and the other two are answered at once, which
        // leaves ample room for a slow machine.
        EXPECT_LT(Round(fetch), 5000ms);
        EXPECT_FALSE(fetch.SiteKept());
        EXPECT_TRUE(fetch.CollectionsKept());
        EXPECT_EQ(Cached("site.json"), "old list");
        EXPECT_EQ(Cached("filters.json"), Filters);
        EXPECT_EQ(Targets(), (Lines{"/api/mods?schema=4", "/api/collections", "/api/mods/filters"}));
        const Lines lines = Logged();
        // Searched for instead of indexed, because the request lines logged before it depend on
        // how the list failed.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "could not fetch the website's list, so the cache keeps its copy: SiteFeedException: "
                            "The website could not be reached."),
                  lines.end());
    }
}

TEST_F(ModFetchSite, TheProcessStartWorksOnANamedThread) {
    ServeAll();
    // Made once and never destroyed, as the live worker is: its thread is the library's own.
    ModFetch::Routines routines = Routines(SiteFeed::Http());
    // Without a start routine the worker uses its own thread, which JoinAll knows nothing about.
    routines.start = nullptr;
    static ModFetch& fetch = *new ModFetch(std::move(routines));
    ASSERT_TRUE(fetch.Start(tree_.Path()));
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Leaves as soon as the round is done; the 20 seconds merely bound the wait if it never ends.
    while (!fetch.Done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(fetch.Done());
    EXPECT_TRUE(fetch.SiteKept());
    // Start works once per worker: a second call is turned down even though the first round has
    // ended.
    EXPECT_FALSE(fetch.Start(tree_.Path()));
    EXPECT_EQ(Cached("site.json"), List);
}

}  // namespace
}  // namespace qw::test
