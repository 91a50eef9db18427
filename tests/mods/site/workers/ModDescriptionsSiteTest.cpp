/*
 * Runs the description worker against the local website with real requests on real threads. An Ask
 * that may fetch starts a thread, JoinAll waits for it, and a later Ask then finds the lines or
 * the remembered failure. Joining after each Ask also fixes the order of requests, ended slugs and
 * log lines that the test compares.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/site/SiteFeed.h"
#include "mods/site/SiteFixture.h"
#include "mods/site/workers/JoinedThreads.h"
#include "mods/site/workers/ModDescriptions.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// Descriptions fetched from the local website on threads the test joins.
class ModDescriptionsSite : public SiteFixture {
protected:
    ModDescriptions::Routines Routines() {
        return ModDescriptions::Routines{
            .fetch = [](const std::string& slug) { return SiteFeed::FetchDescription(slug); },
            .start = threads_.Start(),
            .clock = nullptr,
        };
    }

    JoinedThreads threads_;
};

TEST_F(ModDescriptionsSite, DescriptionsOfEscapedSlugsAndAFailedOne) {
    // The slug is escaped into a single path segment: the space becomes %20 and the slash %2F,
    // which otherwise would split the path. In the next address, é becomes its two UTF-8 bytes, C3
    // A9.
    site_.Serve("/api/mods/a%20b%2Fc?schema=4",
                SiteAnswer::Ok(R"({"mod":{"description":"## Odd slug\n\nIt *works*."}})"));
    site_.Serve("/api/mods/caf%C3%A9?schema=4", SiteAnswer::Ok(R"({"mod":{"description":"Coffee."}})"));
    ModDescriptions descriptions(Routines());
    EXPECT_TRUE(descriptions.Ask("a b/c", true).fetching);
    threads_.JoinAll();
    EXPECT_TRUE(descriptions.Ask("café", true).fetching);
    threads_.JoinAll();
    EXPECT_TRUE(descriptions.Ask("missing", true).fetching);
    threads_.JoinAll();
    EXPECT_EQ(descriptions.TakeEnded(), (Lines{"a b/c", "café", "missing"}));
    const ModDescriptions::Answer odd = descriptions.Ask("a b/c", false);
    ASSERT_TRUE(odd.lines);
    // The Markdown marks are gone, and the blank line between heading and paragraph gives no line
    // of its own.
    EXPECT_EQ(**odd.lines, (Lines{"Odd slug", "It works."}));
    EXPECT_EQ(**descriptions.Ask("café", false).lines, Lines{"Coffee."});
    // The failure is remembered for a while: asking again at once sends nothing.
    EXPECT_EQ(descriptions.Ask("missing", true), (ModDescriptions::Answer{std::nullopt, false}));
    // Waits for a fetch that should not exist, so that a wrongly repeated request would show up in
    // the targets below.
    threads_.JoinAll();
    EXPECT_EQ(Targets(), (Lines{"/api/mods/a%20b%2Fc?schema=4", "/api/mods/caf%C3%A9?schema=4",
                                "/api/mods/missing?schema=4"}));
    // The log names the path without its query, unlike the targets.
    EXPECT_EQ(Logged(), (Lines{"website GET /api/mods/a%20b%2Fc: 200", "the description of a b/c has 2 lines",
                               "website GET /api/mods/caf%C3%A9: 200", "the description of café has 1 lines",
                               "website GET /api/mods/missing: 404",
                               "could not fetch the description of missing: The website could not be reached."}));
}

}  // namespace
}  // namespace qw::test
