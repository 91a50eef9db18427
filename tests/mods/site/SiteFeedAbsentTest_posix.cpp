/*
 * Checks that a website address in plain http counts as no website: list and package requests both
 * fail as unreachable, and the server sees no connection. The outer test starts a plain http
 * server, runs the disabled test in a child process with HRG_MODS_SITE set to that server's
 * address, then looks at the child's result and at the server's connection count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mods/site/SiteDownload.h"
#include "mods/site/SiteFeed.h"
#include "support/ChildRun_posix.h"
#include "support/GameFolderFixture.h"
#include "support/TestWebsite.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// Runs in a child process whose HRG_MODS_SITE is plain http: the website counts as absent.
TEST(SiteFeedAbsentChild, DISABLED_EveryRequestFailsUnreachableWithoutSendingAnything) {
    test::TempTree tree;
    test::GameLog log(tree);
    // The parent must set the variable: getenv gives null otherwise, and a std::string cannot be
    // built from null.
    const std::string variable = std::getenv("HRG_MODS_SITE");
    EXPECT_FALSE(SiteFeed::Present());
    EXPECT_EQ(SiteFeed::Site(), variable);
    // The second round shows that failing again adds no further log line.
    for (int round = 0; round < 2; ++round) {
        try {
            SiteFeed::Fetched(SiteFeed::ListAddress(), "mod list", SiteFeed::Http());
            ADD_FAILURE() << "the list came";
        } catch (const SiteFeedException& failure) {
            EXPECT_EQ(std::string(failure.what()), SiteFeed::Unreachable);
        }
        try {
            SiteDownload::Get(variable + "/mod.zip", std::nullopt, std::nullopt);
            ADD_FAILURE() << "the package came";
        } catch (const SiteDownloadException& failure) {
            EXPECT_EQ(std::string(failure.what()), SiteFeed::Unreachable);
        }
    }
    EXPECT_FALSE(SiteDownload::IsSite(variable + "/mod.zip"));
    EXPECT_EQ(
        log.Lines(),
        Lines({"HRG_MODS_SITE is no absolute https address, so the website counts as absent and only the "
               "mods in the Patch folder are at hand"}));
}

TEST(SiteFeedAbsent, APlainHttpWebsiteIsNeverAsked) {
    TestWebsite plain(TestWebsite::Security::Plain);
    // An answer is ready, so a request sent by mistake would be served and counted.
    plain.Serve("/api/mods?schema=4", SiteAnswer::Ok("{\"mods\":[]}"));
    EXPECT_EQ(RunChildTest("SiteFeedAbsentChild.*", {{"HRG_MODS_SITE", plain.Base()}}), 0);
    EXPECT_EQ(plain.Connections(), 0);
}

}  // namespace
}  // namespace qw::test
