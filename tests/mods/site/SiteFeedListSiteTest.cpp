/*
 * Tests the parts of SiteFeed that depend on the website itself: which thumbnails of a list are
 * kept, how the list is fetched, and how the description of one mod is fetched. The fixture's
 * server gives prepared answers for exact request targets. Each test then compares the result or
 * failure text with the log lines, and some also with the targets the server was asked for.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mods/site/SiteFeed.h"
#include "mods/site/SiteFixture.h"

namespace qw::test {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

class SiteFeedListSite : public SiteFixture {
protected:
    // The failure text of a request, or "" when it gave a result.
    template <class Request>
    static std::string FailureOf(Request request) {
        // Only SiteFeedException becomes text; an exception of another type escapes and fails the
        // test.
        try {
            request();
            return "";
        } catch (const SiteFeedException& failure) {
            return failure.what();
        }
    }
};

// The one version has a valid upload time and no packages. It has to be there, because a mod with
// an empty versions array is dropped from the list and there would be no thumbnail to look at.
std::string ListWithThumbnail(const std::string& slug, const json& thumbnail) {
    json mod = {{"slug", slug},
                {"versions", json::array({{{"uploadedAt", "2024-05-01"}, {"packages", json::array()}}})}};
    // A discarded value stands for "no thumbnail key at all". A null value is different: it is
    // written into the list as a JSON null.
    if (!thumbnail.is_discarded()) {
        mod["thumbnail"] = thumbnail;
    }
    return json{{"mods", json::array({mod})}}.dump();
}

// The name is also the slug of the mod, which is why the expected log lines contain it. Without a
// logged text, the case expects that nothing is logged.
struct ThumbnailCase {
    const char* name;
    json thumbnail;
    std::optional<SiteThumbnail> read;
    std::optional<std::string> logged;
};

TEST_F(SiteFeedListSite, AThumbnailIsKeptOnlyOnTheWebsite) {
    const std::string base = site_.BaseByName();
    const std::string port = std::to_string(site_.Port());
    const std::vector<ThumbnailCase> cases = {
        {"on the website",
         {{"url", base + "/pictures/a.png"}, {"width", 640}, {"height", 480}, {"spoiler", true}},
         SiteThumbnail{base + "/pictures/a.png", 640, 480, true},
         std::nullopt},
        {"canonical form",
         {{"url", "HTTPS://LocalHost:" + port + "/pictures/./x/../b c.png#top"},
          {"width", 1.5},
          {"spoiler", "true"}},
         SiteThumbnail{"https://localhost:" + port + "/pictures/b%20c.png", 0, 0, false},
         std::nullopt},
        {"relative",
         {{"url", "/pictures/a.png"}},
         std::nullopt,
         "the thumbnail of relative is left out: /pictures/a.png is not on the website"},
        {"another host",
         {{"url", "https://127.0.0.1:" + port + "/a.png"}},
         std::nullopt,
         "the thumbnail of another host is left out: https://127.0.0.1:" + port +
             "/a.png is not on the website"},
        {"plain http",
         {{"url", "http://localhost:" + port + "/a.png"}},
         std::nullopt,
         "the thumbnail of plain http is left out: http://localhost:" + port +
             "/a.png is not on the website"},
        {"empty address",
         {{"url", ""}},
         std::nullopt,
         "the thumbnail of empty address is left out: it has no address"},
        {"no address",
         {{"width", 5}},
         std::nullopt,
         "the thumbnail of no address is left out: it has no address"},
        {"address no string",
         {{"url", 5}},
         std::nullopt,
         "the thumbnail of address no string is left out: it has no address"},
        {"no object", base + "/a.png", std::nullopt, std::nullopt},
        {"null", nullptr, std::nullopt, std::nullopt},
        {"none", json(json::value_t::discarded), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows from case to case, so each case looks only at what it added.
        const std::size_t before = Logged().size();
        const RecordList<SiteMod> mods = SiteFeed::ReadList(ListWithThumbnail(c.name, c.thumbnail), "pc");
        // The mod is still in the list when its thumbnail is left out.
        EXPECT_EQ(mods->at(0).thumbnail, c.read);
        const Lines lines = Logged();
        if (c.logged) {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), *c.logged);
        } else {
            EXPECT_EQ(lines.size(), before);
        }
    }
}

TEST_F(SiteFeedListSite, FetchListGivesTheBytesUnchanged) {
    // Odd spacing, a raw é beside an escaped one, and 1.50 with its last zero would not all
    // survive parsing and writing the JSON again.
    const std::string list = "{ \"mods\" : [ ],\n\t\"note\": \"caf\xC3\xA9 \\u00e9\", \"x\": 1.50 }\n";
    site_.Serve("/api/mods?schema=4", SiteAnswer::Ok(list));
    std::string bytes;
    EXPECT_EQ(FailureOf([&] { bytes = SiteFeed::FetchList(); }), "");
    EXPECT_EQ(bytes, list);
    EXPECT_EQ(Targets(), Lines({"/api/mods?schema=4"}));
    // The logged path leaves out the query, although the request was sent with it.
    EXPECT_EQ(Logged(), Lines({"website GET /api/mods: 200"}));
}

TEST_F(SiteFeedListSite, FetchListFailsAnUnreadableListWithItsLine) {
    site_.Serve("/api/mods?schema=4",
                SiteAnswer::Ok(R"({"mods": [{"versions": [{"uploadedAt": "soon", "packages": []}]}]})"));
    EXPECT_EQ(FailureOf([] { SiteFeed::FetchList(); }), SiteFeed::Unreadable);
    const Lines lines = Logged();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "website GET /api/mods: 200");
    EXPECT_TRUE(lines[1].starts_with("the website's mod list could not be read: ")) << lines[1];
    EXPECT_NE(lines[1].find("soon"), std::string::npos) << lines[1];

    // An empty body with status 200 is an answer that cannot be parsed, so it is unreadable. The
    // redirect below brings no list at all and is unreachable.
    site_.Serve("/api/mods?schema=4", SiteAnswer::Ok(""));
    EXPECT_EQ(FailureOf([] { SiteFeed::Fetch(); }), SiteFeed::Unreadable);
    site_.Serve("/api/mods?schema=4", SiteAnswer::Redirect(302, On("/elsewhere")));
    EXPECT_EQ(FailureOf([] { SiteFeed::FetchList(); }), SiteFeed::Unreachable);
}

TEST_F(SiteFeedListSite, FetchDescriptionAsksForTheEscapedSlug) {
    const std::string details = R"({"mod": {"slug": "x", "description": "  # Hello\n\nworld  "}})";
    // The slug is escaped as one path segment: a blank becomes %20, a slash %2F and the two UTF-8
    // bytes of é %C3%A9, while ~ . - _ stay as they are.
    site_.Serve("/api/mods/my%20mod?schema=4", SiteAnswer::Ok(details));
    site_.Serve("/api/mods/a%2Fb?schema=4", SiteAnswer::Ok(R"({"mod": {"description": "slash"}})"));
    site_.Serve("/api/mods/filters?schema=4", SiteAnswer::Ok(R"({"mod": {"description": 5}})"));
    // This answer to the same path without the query has no mod object, so a request that lost its
    // query would fail as unreadable instead of giving "".
    site_.Serve("/api/mods/filters", SiteAnswer::Ok(R"({"categories": []})"));
    site_.Serve("/api/mods/caf%C3%A9~.-_?schema=4", SiteAnswer::Ok(R"({"mod": {}})"));

    EXPECT_EQ(SiteFeed::FetchDescription("my mod"), "  # Hello\n\nworld  ");
    EXPECT_EQ(SiteFeed::FetchDescription("a/b"), "slash");
    EXPECT_EQ(SiteFeed::FetchDescription("filters"), "");
    EXPECT_EQ(SiteFeed::FetchDescription("caf\xC3\xA9~.-_"), "");
    EXPECT_EQ(Targets(), Lines({"/api/mods/my%20mod?schema=4", "/api/mods/a%2Fb?schema=4",
                                "/api/mods/filters?schema=4", "/api/mods/caf%C3%A9~.-_?schema=4"}));
    EXPECT_EQ(Logged(),
              Lines({"website GET /api/mods/my%20mod: 200", "website GET /api/mods/a%2Fb: 200",
                     "website GET /api/mods/filters: 200", "website GET /api/mods/caf%C3%A9~.-_: 200"}));
}

TEST_F(SiteFeedListSite, DetailsWithoutAModObjectAreUnreadable) {
    site_.Serve("/api/mods/a%2Fb?schema=4", SiteAnswer::Ok(R"({"mods": {}})"));
    site_.Serve("/api/mods/c?schema=4", SiteAnswer::Ok(R"({"mod": "c"})"));
    site_.Serve("/api/mods/d?schema=4", SiteAnswer::Ok(R"([])"));
    for (const char* slug : {"a/b", "c", "d"}) {
        SCOPED_TRACE(slug);
        // Each failure adds two lines: the request with its status, then the reason, which names
        // the slug unescaped, as in "a/b".
        const std::size_t before = Logged().size();
        EXPECT_EQ(FailureOf([slug] { SiteFeed::FetchDescription(slug); }), SiteFeed::Unreadable);
        const Lines lines = Logged();
        ASSERT_EQ(lines.size(), before + 2);
        EXPECT_TRUE(lines.back().starts_with("the website's details of " + std::string(slug) +
                                             " could not be read: "))
            << lines.back();
    }
    // Nothing is served for this slug, so the server answers 404. That is unreachable, and the
    // request line stays the last one because there were no details to read.
    EXPECT_EQ(FailureOf([] { SiteFeed::FetchDescription("missing"); }), SiteFeed::Unreachable);
    EXPECT_EQ(Logged().back(), "website GET /api/mods/missing: 404");
}

}  // namespace
}  // namespace qw::test
