/*
 * Checks how the collections and filters addresses, fetches and page links behave against a local
 * website that the fixture runs. The page test needs the site just for its port; the others queue
 * answers with Serve, call FetchList and then compare what the site was asked and what the game
 * log says. A fetch returns the raw body, but that body must first read as a valid list, so a 200
 * answer can still fail.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mods/site/SiteFeed.h"
#include "mods/site/SiteFixture.h"
#include "mods/site/catalogue/SiteCollections.h"
#include "mods/site/catalogue/SiteFilters.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

class SiteCollectionsSite : public SiteFixture {};

TEST_F(SiteCollectionsSite, APageIsKeptOnlyOnTheWebsiteInItsCanonicalForm) {
    const std::string port = std::to_string(site_.Port());
    struct Case {
        std::string page;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {On("/c/starter"), On("/c/starter")},
        {"HTTPS://LOCALHOST:" + port + "/c/./x/../starter?tab=mods#top",
         "https://localhost:" + port + "/c/starter?tab=mods"},
        {"/c/starter", ""},
        {"c/starter", ""},
        {"", ""},
        {"https://elsewhere.example/c/starter", ""},
        {"https://127.0.0.1:" + port + "/c/starter", ""},
        {"http://localhost:" + port + "/c/starter", ""},
        {"https://localhost:1/c/starter", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(SiteCollections::PageOf(nlohmann::json{{"page", c.page}}), c.kept);
        // The mods array has to be there, since Parse fails on a collection without one before its
        // page could be compared.
        const std::string body =
            nlohmann::json{
                {"collections", {{{"slug", "s"}, {"page", c.page}, {"mods", nlohmann::json::array()}}}}}
                .dump();
        EXPECT_EQ(SiteCollections::Parse(body)->at(0).page, c.kept);
    }
    // A page of the wrong type and a missing page both give an empty text instead of throwing.
    EXPECT_EQ(SiteCollections::PageOf(nlohmann::json{{"page", 5}}), "");
    EXPECT_EQ(SiteCollections::PageOf(nlohmann::json::object()), "");
}

TEST_F(SiteCollectionsSite, TheListsAreFetchedAtTheirAddressesAndHandedBackUnchanged) {
    EXPECT_EQ(SiteCollections::Address(), site_.BaseByName() + "/api/collections");
    EXPECT_EQ(SiteFilters::Address(), site_.BaseByName() + "/api/mods/filters");
    // The odd spacing here, and the spaces around "k" below, would vanish if the fetch returned
    // rewritten or trimmed text.
    const std::string collections = R"({ "collections": [ {"slug": "s", "mods": []} ] })";
    const std::string filters = R"({"keywords": [{"value": " k "}]})";
    site_.Serve("/api/collections", SiteAnswer::Ok(collections));
    site_.Serve("/api/mods/filters", SiteAnswer::Ok(filters));
    EXPECT_EQ(SiteCollections::FetchList(), collections);
    EXPECT_EQ(SiteFilters::FetchList(), filters);
    EXPECT_EQ(Targets(), Lines({"/api/collections", "/api/mods/filters"}));
    EXPECT_EQ(Logged(), Lines({"website GET /api/collections: 200", "website GET /api/mods/filters: 200"}));
}

TEST_F(SiteCollectionsSite, AnAnswerThatDoesNotReadOrDoesNotComeFailsTheFetch) {
    site_.Serve("/api/collections", SiteAnswer::Ok(R"({"collections":[{"slug":"s"}]})"));
    site_.Serve("/api/mods/filters", SiteAnswer::Ok("[]"));
    EXPECT_THROW(
        {
            try {
                SiteCollections::FetchList();
            } catch (const SiteFeedException& failure) {
                EXPECT_EQ(std::string(failure.what()), SiteFeed::Unreadable);
                // Rethrown so that the outer EXPECT_THROW still sees the exception after its
                // message was compared.
                throw;
            }
        },
        SiteFeedException);
    EXPECT_THROW(SiteFilters::FetchList(), SiteFeedException);
    // With the answers dropped, the same address now gives 404, which must be told as Unreachable
    // and not as Unreadable.
    site_.Clear();
    try {
        SiteFilters::FetchList();
        ADD_FAILURE() << "a 404 gave a body";
    } catch (const SiteFeedException& failure) {
        EXPECT_EQ(std::string(failure.what()), SiteFeed::Unreachable);
    }
    // A body that does not read adds a second line with the reason, while the 404 leaves just its
    // request line.
    EXPECT_EQ(Logged(), Lines({"website GET /api/collections: 200",
                               "the website's collections could not be read: the key \"mods\" is missing",
                               "website GET /api/mods/filters: 200",
                               "the website's filters could not be read: the holder of \"categories\" is an "
                               "array, not an object",
                               "website GET /api/mods/filters: 404"}));
}

}  // namespace
}  // namespace qw::test
