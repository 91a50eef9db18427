/*
 * Drives SiteFeed against a local web server over real connections and checks how it fetches and
 * reads the website's answers. A fetching test registers answers with Serve, calls FailureOf,
 * which turns the outcome into a text, and compares that text with the lines in the day log and
 * the targets the server took down. The fixture clears the shared server's answers and requests
 * for each test, but within one test both, like the log, pile up, so looped cases compare against
 * what was there before. Read and Json are also called directly, without a request.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "mods/site/SiteFeed.h"
#include "mods/site/SiteFixture.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Makes success and failure comparable as one text. An exception that is no SiteFeedException
// passes through FailureOf and fails the test.
class SiteFeedTest : public SiteFixture {
protected:
    // The failure text of a request, or "" when it gave a body.
    static std::string FailureOf(const std::string& address, const HttpClient& http,
                                 std::string* body = nullptr) {
        try {
            // Held in a local first, so that *body stays untouched when the fetch throws.
            std::string got = SiteFeed::Fetched(address, "mod list", http);
            if (body != nullptr) {
                *body = std::move(got);
            }
            return "";
        } catch (const SiteFeedException& failure) {
            return failure.what();
        }
    }

    // The server looks an answer up by the whole target, query included, so Serve must be given
    // exactly "/api/mods?schema=4" for this address.
    std::string List() const { return On("/api/mods?schema=4"); }

    // The short time-out makes stalled answers fail quickly, and the deadline lies far behind it,
    // so the time-out is what ends the wait. The log lines that say 300 ms depend on this value.
    HttpClient quick_{{.timeout = 300ms, .deadline = 20000ms}};
};

// Building the fixture creates the shared website, which puts its address into HRG_MODS_SITE, so
// the variable is set before the body runs.
TEST_F(SiteFeedTest, TheWebsiteIsTheOneTheVariableNames) {
    EXPECT_TRUE(SiteFeed::Present());
    EXPECT_EQ(SiteFeed::Site(), site_.BaseByName());
    EXPECT_EQ(SiteFeed::Address(), site_.BaseByName() + "/api/mods");
    EXPECT_EQ(SiteFeed::ListAddress(), site_.BaseByName() + "/api/mods?schema=4");
    EXPECT_EQ(SiteFeed::Http().Timeout(), 15000ms);
    EXPECT_EQ(SiteFeed::Http().Deadline(), 60000ms);
}

// One value of the variable with the base expected from it. The site is expected even where the
// website counts as absent.
struct BaseCase {
    const char* name;
    std::optional<std::string> variable;
    std::string site;
    bool present;
};

TEST_F(SiteFeedTest, OnlyAnAbsoluteHttpsAddressNamesAnotherWebsite) {
    const std::vector<BaseCase> cases = {
        {"unset", std::nullopt, std::string(SiteFeed::BuiltInSite), true},
        {"https", "https://mods.example", "https://mods.example", true},
        {"trailing slash kept", "https://mods.example/", "https://mods.example/", true},
        {"scheme in capitals", "HTTPS://Mods.Example:8443", "HTTPS://Mods.Example:8443", true},
        {"plain http", "http://mods.example", "http://mods.example", false},
        {"empty", "", "", false},
        {"no scheme", "mods.example", "mods.example", false},
        {"other scheme", "ftp://mods.example", "ftp://mods.example", false},
        {"blank around", " https://mods.example", " https://mods.example", false},
    };
    Lines expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SiteFeed::Base base = SiteFeed::BaseOf(c.variable);
        EXPECT_EQ(base.site, c.site);
        EXPECT_EQ(base.present, c.present);
        // A refused value logs one warning, and the empty text counts as refused while an unset
        // variable does not. Five of the nine cases add this line.
        if (!c.present) {
            expected.push_back(
                "HRG_MODS_SITE is no absolute https address, so the website counts as absent and only the "
                "mods in the Patch folder are at hand");
        }
        // A line of the test's own between the cases, so the day log never collapses them as repeats.
        Log::Write(std::string("case: ") + c.name);
        expected.push_back(std::string("case: ") + c.name);
    }
    // The whole log is compared at the end, so a warning for an accepted value would show up as
    // well.
    EXPECT_EQ(Logged(), expected);
}

TEST_F(SiteFeedTest, AGetGivesTheBodyOfA200AndLogsItsPathAndStatus) {
    site_.Serve("/api/mods?schema=4", SiteAnswer::Ok("{\"mods\":[]}"));
    std::string body;
    EXPECT_EQ(FailureOf(List(), SiteFeed::Http(), &body), "");
    EXPECT_EQ(body, "{\"mods\":[]}");
    // The log line holds the path without its query: "?schema=4" was sent but is not written.
    EXPECT_EQ(Logged(), Lines({"website GET /api/mods: 200"}));
    // No header of its own: no user agent, no accept, no key.
    const auto requests = site_.Requests();
    // An ASSERT, since the loop below reads requests[0].
    ASSERT_EQ(requests.size(), 1u);
    // The names are in lower case because the server stores header names that way.
    for (const char* absent : {"user-agent", "accept", "authorization"}) {
        EXPECT_FALSE(requests[0].headers.contains(absent)) << absent;
    }
}

TEST_F(SiteFeedTest, AddressesAreSentAsTheyAreWritten) {
    // A base with a trailing "/" gives a double slash before api, and the details of "my mod" are
    // asked with the escape the address holds.
    site_.Serve("//api/mods?schema=4", SiteAnswer::Ok("list"));
    site_.Serve("/api/mods/my%20mod?schema=4", SiteAnswer::Ok("details"));
    EXPECT_EQ(FailureOf(site_.BaseByName() + "/" + "/api/mods?schema=4", SiteFeed::Http()), "");
    EXPECT_EQ(FailureOf(On("/api/mods/my%20mod?schema=4"), SiteFeed::Http()), "");
    // A client that tidied the path would ask for "/api/mods?schema=4", which is not served here,
    // and would get a 404 instead of a body.
    EXPECT_EQ(Targets(), Lines({"//api/mods?schema=4", "/api/mods/my%20mod?schema=4"}));
    EXPECT_EQ(Logged(), Lines({"website GET //api/mods: 200", "website GET /api/mods/my%20mod: 200"}));
}

// Even a 204, a success in HTTP terms, counts as unreachable, because only a 200 is taken as an
// answer.
TEST_F(SiteFeedTest, AnyStatusButOkIsUnreachableAndNoRedirectIsFollowed) {
    SiteAnswer empty;
    empty.status = 204;
    SiteAnswer missing;
    missing.status = 404;
    SiteAnswer broken;
    broken.status = 500;
    // The redirects cover both forms of a location, a full address and a bare path.
    const std::vector<std::pair<int, SiteAnswer>> cases = {
        {204, empty},
        {301, SiteAnswer::Redirect(301, On("/moved"))},
        {302, SiteAnswer::Redirect(302, "/moved")},
        {404, missing},
        {500, broken},
    };
    for (const auto& [status, answer] : cases) {
        SCOPED_TRACE(status);
        // Drops the request of the case before, so that Targets() below holds this case's request
        // alone.
        site_.Clear();
        site_.Serve("/api/mods?schema=4", answer);
        // The redirect's goal answers with a 200, so following it would turn the expected failure
        // into a success and add a second target.
        site_.Serve("/moved", SiteAnswer::Ok("{}"));
        // Clearing the website leaves the log alone, so each case expects the earlier lines plus
        // one.
        const Lines before = Logged();
        EXPECT_EQ(FailureOf(List(), SiteFeed::Http()), SiteFeed::Unreachable);
        Lines expected = before;
        expected.push_back("website GET /api/mods: " + std::to_string(status));
        EXPECT_EQ(Logged(), expected);
        EXPECT_EQ(Targets(), Lines({"/api/mods?schema=4"}));
    }
}

TEST_F(SiteFeedTest, TheCapIsExactAndADeclaredLengthPastItIsRefusedUnread) {
    const std::string whole(SiteFeed::MaxBytes, 'a');
    site_.Serve("/exact", SiteAnswer::Ok(whole));
    std::string body;
    EXPECT_EQ(FailureOf(On("/exact"), SiteFeed::Http(), &body), "");
    EXPECT_EQ(body.size(), whole.size());

    // The declared length alone refuses it: behind the headers nothing ever comes, so a reader that
    // waited for the body would run into the time-out instead.
    SiteAnswer declared = SiteAnswer::Ok("");
    declared.declared_length = SiteFeed::MaxBytes + 1;
    declared.stall_after_headers = true;
    site_.Serve("/declared", declared);
    // Unreadable rather than Unreachable is what tells a refusal by length from the 300 ms
    // time-out.
    EXPECT_EQ(FailureOf(On("/declared"), quick_), SiteFeed::Unreadable);

    SiteAnswer grown = SiteAnswer::Ok(whole + "b");
    // Chunked framing declares no length, so the excess shows only by counting what arrives: 128
    // chunks of 65536 bytes make 8388608, and one more chunk brings the single byte too many.
    grown.framing = SiteAnswer::Framing::Chunked;
    site_.Serve("/grown", grown);
    EXPECT_EQ(FailureOf(On("/grown"), SiteFeed::Http()), SiteFeed::Unreadable);

    EXPECT_EQ(Logged(),
              Lines({"website GET /exact: 200", "website GET /declared: 200",
                     "the website's mod list is larger than 8388608 bytes", "website GET /grown: 200",
                     "the website's mod list is larger than 8388608 bytes"}));
}

TEST_F(SiteFeedTest, ASlowBodyIsReadWhileItKeepsComingAndCutOffWhenItStopsOrRunsTooLong) {
    // Ten bytes, 80 ms apart, take about 800 ms, well past the 300 ms time-out. The fetch succeeds
    // only if the time-out measures the gap between bytes and not the whole answer.
    SiteAnswer drip = SiteAnswer::Ok("0123456789");
    drip.drip = 80ms;
    site_.Serve("/drip", drip);
    std::string body;
    EXPECT_EQ(FailureOf(On("/drip"), quick_, &body), "");
    EXPECT_EQ(body, "0123456789");

    SiteAnswer stall = SiteAnswer::Ok("never");
    stall.stall_after_headers = true;
    site_.Serve("/stall", stall);
    EXPECT_EQ(FailureOf(On("/stall"), quick_), SiteFeed::Unreachable);

    // At 20 ms a byte the body would take 200 seconds, and no gap comes near the 2000 ms time-out,
    // so only the 500 ms deadline can end it.
    SiteAnswer endless = SiteAnswer::Ok(std::string(10000, 'e'));
    endless.drip = 20ms;
    site_.Serve("/endless", endless);
    EXPECT_EQ(FailureOf(On("/endless"), HttpClient({.timeout = 2000ms, .deadline = 500ms})),
              SiteFeed::Unreachable);

    SiteAnswer silent;
    silent.silent = true;
    site_.Serve("/silent", silent);
    EXPECT_EQ(FailureOf(On("/silent"), quick_), SiteFeed::Unreachable);

    // The caller sees one text for the three failures, and the log tells them apart. The silent
    // answer has no status line, since no head ever came.
    EXPECT_EQ(Logged(),
              Lines({"website GET /drip: 200", "website GET /stall: 200",
                     "website GET /stall failed: nothing came for 300 ms", "website GET /endless: 200",
                     "website GET /endless failed: the answer was not complete within 500 ms",
                     "website GET /silent failed: no answer came within 300 ms"}));
}

TEST_F(SiteFeedTest, TransportFailuresAreUnreachableWithTheirCause) {
    SiteAnswer reset;
    reset.reset = true;
    site_.Serve("/reset", reset);
    // This server shows a certificate that the test authority did not sign, so the handshake fails
    // before a request is sent.
    TestWebsite untrusted(TestWebsite::Security::Untrusted);
    untrusted.Serve("/api/mods", SiteAnswer::Ok("{}"));
    std::string closed;
    {
        // The website is destroyed at the end of this block, which leaves an address where nothing
        // listens any more.
        TestWebsite gone(TestWebsite::Security::Trusted);
        closed = gone.BaseByName();
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {On("/reset"), "/reset"},
        {untrusted.BaseByName() + "/api/mods", "/api/mods"},
        {closed + "/api/mods", "/api/mods"},
    };
    for (const auto& [address, path] : cases) {
        SCOPED_TRACE(address);
        const std::size_t before = Logged().size();
        EXPECT_EQ(FailureOf(address, SiteFeed::Http()), SiteFeed::Unreachable);
        const Lines lines = Logged();
        ASSERT_EQ(lines.size(), before + 1);
        // What follows the prefix comes from the transport and can differ between machines, so the
        // test asks only that some cause is there.
        EXPECT_TRUE(lines.back().starts_with("website GET " + path + " failed: ")) << lines.back();
        EXPECT_GT(lines.back().size(), ("website GET " + path + " failed: ").size());
    }
    // The server records a request once its head is read, so zero shows that nothing was sent to
    // it after the failed handshake.
    EXPECT_EQ(untrusted.Requests().size(), 0u);
}

struct ReadCase {
    const char* name;
    std::string body;
    bool readable;
};

TEST_F(SiteFeedTest, ReadTurnsEveryParseFailureIntoOneSentence) {
    // A reader in the way the list readers are written: strict JSON, required keys, kinds and texts.
    auto parse = [](const std::string& body) {
        const nlohmann::json document = SiteFeed::Json(body);
        const auto& mods = document.at("mods");
        if (!mods.is_array()) {
            throw SiteFormatException("\"mods\" is no array");
        }
        for (const auto& mod : mods) {
            if (mod.at("uploadedAt").get<std::string>() == "not a date") {
                throw SiteFormatException("\"not a date\" is no date and time");
            }
        }
        return mods.size();
    };
    const std::vector<ReadCase> cases = {
        {"two mods", "{\"mods\":[{\"uploadedAt\":\"x\"},{\"uploadedAt\":\"y\"}]}", true},
        {"empty", "", false},
        {"trailing comma", "{\"mods\":[],}", false},
        {"comment", "{\"mods\":[] /* none */}", false},
        {"byte-order mark", "\xEF\xBB\xBF{\"mods\":[]}", false},
        {"bad UTF-8", "{\"mods\":[], \"x\":\"\xC3\x28\"}", false},
        {"missing key", "{\"mod\":[]}", false},
        {"wrong kind", "{\"mods\":{}}", false},
        {"wrong kind inside", "{\"mods\":[{\"uploadedAt\":5}]}", false},
        {"unparsable text", "{\"mods\":[{\"uploadedAt\":\"not a date\"}]}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Logged().size();
        try {
            // The only readable case holds two mods, hence the fixed 2. The check after it catches
            // a body that was read although it should have failed.
            EXPECT_EQ(SiteFeed::Read(c.body, "mod list", parse), 2u);
            EXPECT_TRUE(c.readable);
            EXPECT_EQ(Logged().size(), before);
        } catch (const SiteFeedException& failure) {
            EXPECT_FALSE(c.readable);
            EXPECT_EQ(std::string(failure.what()), SiteFeed::Unreadable);
            const Lines lines = Logged();
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_TRUE(lines.back().starts_with("the website's mod list could not be read: "))
                << lines.back();
        }
    }
}

TEST_F(SiteFeedTest, ReadRefusesTooManyBytesAndLetsOtherFailuresThrough) {
    int parsed = 0;
    auto count = [&parsed](const std::string&) { return ++parsed; };
    // Blanks are no JSON, yet this passes: Read checks the size and leaves the content to the
    // function it is given.
    EXPECT_EQ(SiteFeed::Read(std::string(SiteFeed::MaxBytes, ' '), "filters", count), 1);
    EXPECT_THROW(SiteFeed::Read(std::string(SiteFeed::MaxBytes + 1, ' '), "filters", count),
                 SiteFeedException);
    // Still 1, so the body one byte too long was refused before the parse function was called.
    EXPECT_EQ(parsed, 1);
    // An exception that is no parse failure keeps its type and logs nothing, so an error in the
    // reader is not taken for a bad answer.
    EXPECT_THROW(
        SiteFeed::Read("{}", "collections", [](const std::string&) -> int { throw std::logic_error("bug"); }),
        std::logic_error);
    EXPECT_EQ(Logged(), Lines({"the website's filters is larger than 8388608 bytes"}));
}

TEST_F(SiteFeedTest, NestingIsAllowedSixtyFourDeep) {
    const std::string deepest = std::string(64, '[') + std::string(64, ']');
    EXPECT_NO_THROW(SiteFeed::Json(deepest));
    EXPECT_THROW(SiteFeed::Json("[" + deepest + "]"), SiteFormatException);
    // Objects count like arrays: 40 arrays, one object and 24 arrays make 65 levels, one more than
    // allowed.
    EXPECT_THROW(SiteFeed::Json(std::string(40, '[') + "{\"a\":" + std::string(24, '[') + "1" +
                                std::string(24, ']') + "}" + std::string(40, ']')),
                 SiteFormatException);
}

}  // namespace
}  // namespace qw::test
