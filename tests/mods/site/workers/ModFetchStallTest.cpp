/*
 * Checks that a fetch round comes to an end when none of the three lists arrives properly. One
 * address drips its body, one stops after the headers and one never answers; the round goes
 * through them in turn, logs each failure and keeps nothing. The log is compared by position, so
 * it depends on that fixed order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mods/site/SiteFeed.h"
#include "mods/site/workers/JoinedThreads.h"
#include "mods/site/workers/ModFetch.h"
#include "support/GameFolderFixture.h"
#include "support/TempFolder.h"
#include "support/TestWebsite.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A website that answers slowly or not at all ends each request within the client's deadline, so a
// round ends and a later one can start. Over plain HTTP, so the Windows client is tried too.
TEST(ModFetchStallTest, AStallingWebsiteEndsTheRoundWithinTheDeadlines) {
    TempTree tree;
    GameLog log(tree);
    TestWebsite site(TestWebsite::Security::Plain);
    SiteAnswer drip = SiteAnswer::Ok(std::string(1000, ' ') + "{}");
    // A piece every 100 ms stays under the client's 500 ms timeout, so it is the 1500 ms deadline
    // for the whole answer that has to end this request.
    drip.drip = 100ms;
    SiteAnswer stall = SiteAnswer::Ok("{}");
    stall.stall_after_headers = true;
    SiteAnswer silent;
    silent.silent = true;
    site.Serve("/list", drip);
    site.Serve("/collections", stall);
    site.Serve("/filters", silent);

    const HttpClient http({.timeout = 500ms, .deadline = 1500ms});
    JoinedThreads threads;
    const std::string base = site.Base();
    // The lambdas refer to the local base and http, so the threads are joined while both still
    // exist.
    ModFetch fetch(ModFetch::Routines{
        .site = [&] { return SiteFeed::Fetched(base + "/list", "the website's mod list", http); },
        .collections = [&] { return SiteFeed::Fetched(base + "/collections", "the website's collections", http); },
        .filters = [&] { return SiteFeed::Fetched(base + "/filters", "the website's filters", http); },
        .votes = nullptr,
        .start = threads.Start(),
        .clock = nullptr,
    });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(fetch.Again(tree.Path()));
    threads.JoinAll();
    const auto took = std::chrono::steady_clock::now() - start;
    // Three requests of at most 1500 ms each, plus 2000 ms to spare, make 6500 ms.
    EXPECT_LT(took, 3 * 1500ms + 2000ms);
    EXPECT_FALSE(fetch.Running());
    EXPECT_EQ(fetch.Rounds(), 1);
    EXPECT_FALSE(fetch.SiteKept());
    EXPECT_FALSE(fetch.CollectionsKept());
    const std::string unreachable = "SiteFeedException: The website could not be reached.";
    const Lines lines = log.Lines();
    // The drip and the stall log three lines each: the 200 from their headers, the failure and the
    // kept cache. The silent address never gets a status, so it logs two, which makes eight.
    ASSERT_EQ(lines.size(), 8u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "website GET /list: 200");
    EXPECT_EQ(lines[1], "website GET /list failed: the answer was not complete within 1500 ms");
    EXPECT_EQ(lines[2], "could not fetch the website's list, so the cache keeps its copy: " + unreachable);
    EXPECT_EQ(lines[3], "website GET /collections: 200");
    EXPECT_EQ(lines[5], "could not fetch the website's collections, so the cache keeps its copy: " + unreachable);
    EXPECT_TRUE(lines[6].starts_with("website GET /filters failed: ")) << lines[6];
    EXPECT_EQ(lines[7], "could not fetch the website's filters, so the cache keeps its copy: " + unreachable);
}

}  // namespace
}  // namespace qw::test
