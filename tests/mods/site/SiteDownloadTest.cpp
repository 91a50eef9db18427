/*
 * Checks SiteDownload against the test website: which addresses count as the website, how
 * redirects are followed, how large a body may be, how a package is compared with the listed hash,
 * and what the user and the log are told. Most tests go through FailureOf, which calls Fetch and
 * gives the failure text, and then compare the log lines and the requests that reached the
 * website. Where a test loops over cases, it remembers how many lines the log had before each one
 * and looks at the new ones.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mods/site/SiteDownload.h"
#include "mods/site/SiteFeed.h"
#include "mods/site/SiteFixture.h"
#include "runtime/TextHelpers.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Read in binary mode, so that no byte of a package is changed on Windows. A file that cannot be
// opened gives an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QW_TEST_DATA_DIR) + "/mods/site/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds to the site fixture a fetch that reports its failure as text, a client with a short idle
// wait and a key of 64 characters.
class SiteDownloadTest : public SiteFixture {
protected:
    // The failure text of a package fetch, or "" when it gave the body.
    std::string FailureOf(const std::optional<std::string>& url, const HttpClient& http,
                          const std::optional<std::string>& key = std::nullopt, std::string* body = nullptr) {
        try {
            // "mod" is the word that the failure texts use for what is fetched, as in "The mod is
            // larger than the website takes."
            std::string got = SiteDownload::Fetch(url, "mod", SiteDownload::MaxBytes, http, key);
            if (body != nullptr) {
                *body = std::move(got);
            }
            return "";
        } catch (const SiteDownloadException& failure) {
            return failure.what();
        }
    }

    std::string Port() const { return std::to_string(site_.Port()); }

    // Answers that stall end after 300 ms with this client instead of the 60000 ms of
    // SiteDownload::Http().
    HttpClient quick_{{.timeout = 300ms, .deadline = 20000ms}};
    const std::string key_ = std::string(32, 'a') + std::string(32, '0');
};

TEST_F(SiteDownloadTest, TheWebsiteIsItsSchemeHostAndPort) {
    EXPECT_EQ(SiteDownload::Http().Timeout(), 60000ms);
    EXPECT_EQ(SiteDownload::Http().Deadline(), 600000ms);
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://localhost:" + Port() + "/mods/a.zip?x#y", true},
        {"https://LocalHost:" + Port() + "/", true},
        {"http://localhost:" + Port() + "/a.zip", false},
        {"https://localhost:" + std::to_string(site_.Port() + 1) + "/a.zip", false},
        {"https://localhost/a.zip", false},
        {"https://127.0.0.1:" + Port() + "/a.zip", false},
        {"/a.zip", false},
        {"", false},
    };
    for (const auto& [url, on_site] : cases) {
        EXPECT_EQ(SiteDownload::IsSite(url), on_site) << url;
    }
}

TEST_F(SiteDownloadTest, ARealPackageComesWithItsHashChecked) {
    const std::string package = Fixture("sample-mod.zip");
    // The hash is the first 64 characters of the file; what follows it is cut off.
    const std::string listed = Fixture("sample-mod.zip.sha256").substr(0, 64);
    // The four bytes that begin a ZIP file. A fixture that could not be read is empty and stops
    // the test here.
    ASSERT_EQ(package.substr(0, 4), "PK\x03\x04");
    site_.Serve("/files/sample-mod.zip", SiteAnswer::Ok(package));
    const std::string url = On("/files/sample-mod.zip");

    // The list's hash in capitals matches too.
    EXPECT_EQ(SiteDownload::Get(url, TextHelpers::ToUpper(listed), SiteDownload::Http(), key_), package);
    const std::string count = std::to_string(package.size());
    EXPECT_EQ(Logged(), Lines({"downloading " + url, "website GET /files/sample-mod.zip: 200",
                               url + " matches the website's list, " + count + " bytes"}));
    EXPECT_EQ(site_.Requests().at(0).headers.at("authorization"), "Bearer " + key_);
}

// Calls Checked directly, so no request is made and each case adds one log line. That line shows
// the first 12 characters of each hash, with "?" for a list that gives none and nothing for an
// empty one. A missing hash is refused like a wrong one.
TEST_F(SiteDownloadTest, APackageThatDiffersFromTheListIsRefused) {
    const std::string package = Fixture("sample-mod.zip");
    const std::string listed = Fixture("sample-mod.zip.sha256").substr(0, 64);
    const std::string other(64, 'f');
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {other, "ffffffffffff"},
        {std::nullopt, "?"},
        {"", ""},
    };
    for (const auto& [sha256, shown] : cases) {
        const std::size_t before = Logged().size();
        try {
            SiteDownload::Checked("https://x/p.zip", package, sha256);
            ADD_FAILURE() << "the package passed";
        } catch (const SiteDownloadException& failure) {
            EXPECT_EQ(std::string(failure.what()), SiteDownload::DiffersText);
        }
        const Lines lines = Logged();
        // Guards the look at the last line, which on an unchanged log would be that of the case
        // before.
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), "https://x/p.zip differs from the website's list: hash " +
                                    listed.substr(0, 12) + ", the list says " + shown);
    }
}

// The three redirects give their target in three forms: a whole address, a path from the root, and
// "d", which taken against "/c?hop=2" becomes "/d". That makes four requests, each with the key.
// The log leaves the query out, so "/c?hop=2" appears as "/c".
TEST_F(SiteDownloadTest, OnSiteRedirectsAreFollowedThreeTimesWithTheKeyOnEveryHop) {
    site_.Serve("/a", SiteAnswer::Redirect(301, On("/b")));
    site_.Serve("/b", SiteAnswer::Redirect(302, "/c?hop=2"));
    site_.Serve("/c?hop=2", SiteAnswer::Redirect(307, "d"));
    site_.Serve("/d", SiteAnswer::Ok("package bytes"));
    std::string body;
    EXPECT_EQ(FailureOf(On("/a"), SiteDownload::Http(), key_, &body), "");
    EXPECT_EQ(body, "package bytes");
    EXPECT_EQ(Targets(), Lines({"/a", "/b", "/c?hop=2", "/d"}));
    for (const auto& request : site_.Requests()) {
        EXPECT_EQ(request.headers.at("authorization"), "Bearer " + key_) << request.target;
    }
    EXPECT_EQ(Logged(), Lines({"downloading " + On("/a"), "website GET /a: 301", "website GET /b: 302",
                               "website GET /c: 307", "website GET /d: 200"}));
}

// Going from /1 to /4 uses up the three redirects. The answer of /4 is read, but its target /5 is
// not asked, so the website sees four requests.
TEST_F(SiteDownloadTest, AFourthRedirectIsTooMany) {
    site_.Serve("/1", SiteAnswer::Redirect(302, "/2"));
    site_.Serve("/2", SiteAnswer::Redirect(302, "/3"));
    site_.Serve("/3", SiteAnswer::Redirect(302, "/4"));
    site_.Serve("/4", SiteAnswer::Redirect(302, "/5"));
    site_.Serve("/5", SiteAnswer::Ok("never asked"));
    EXPECT_EQ(FailureOf(On("/1"), SiteDownload::Http()), "The mod was sent on too often.");
    EXPECT_EQ(Targets(), Lines({"/1", "/2", "/3", "/4"}));
    EXPECT_EQ(Logged(), Lines({"downloading " + On("/1"), "website GET /1: 302", "website GET /2: 302",
                               "website GET /3: 302", "website GET /4: 302"}));
}

TEST_F(SiteDownloadTest, ARedirectOffTheWebsiteIsRefusedBeforeAnythingOfItIsAsked) {
    // Its certificate is trusted as well, so a request to it would succeed: the refusal has to
    // come from the address and not from TLS.
    TestWebsite elsewhere(TestWebsite::Security::Trusted);
    elsewhere.Serve("/x.zip", SiteAnswer::Ok("foreign bytes"));
    // The log names the whole target, while the text for the user names the host alone.
    struct Case {
        SiteAnswer answer;
        std::string target;
        std::string host;
    };
    const std::string other = elsewhere.Base() + "/x.zip";
    // Host and port are the website's own and just the scheme differs, so following it would send
    // the request unencrypted.
    const std::string plain = "http://localhost:" + Port() + "/x.zip";
    // A redirect without a Location has neither target nor host, and both texts then say
    // "nowhere".
    const std::vector<Case> cases = {
        {SiteAnswer::Redirect(302, other), other, "127.0.0.1"},
        {SiteAnswer::Redirect(301, plain), plain, "localhost"},
        {SiteAnswer::Redirect(302, std::nullopt), "nowhere", "nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        site_.Serve("/p.zip", c.answer);
        const std::size_t before = Logged().size();
        EXPECT_EQ(FailureOf(On("/p.zip"), SiteDownload::Http()),
                  "The mod was sent on to " + c.host + ", which is not the website.");
        const Lines lines = Logged();
        // One line for the start, one for the website's answer and one for the refusal; the checks
        // below index the last two.
        ASSERT_EQ(lines.size(), before + 3);
        EXPECT_EQ(lines[before + 1], "website GET /p.zip: " + std::to_string(c.answer.status));
        EXPECT_EQ(lines[before + 2], "download of " + On("/p.zip") + " refused: sent on to " + c.target);
    }
    // Not even a connection was opened, which Requests() alone would not show.
    EXPECT_EQ(elsewhere.Connections(), 0);
}

// The address is checked before anything else, so each case adds a single log line and no
// "downloading". A missing address is logged as "?".
TEST_F(SiteDownloadTest, AnAddressOffTheWebsiteIsNeverAsked) {
    const std::vector<std::optional<std::string>> cases = {
        std::nullopt,
        "/files/p.zip",
        "not an address",
        "https://127.0.0.1:" + Port() + "/files/p.zip",
        "http://localhost:" + Port() + "/files/p.zip",
    };
    Lines expected;
    for (const auto& url : cases) {
        EXPECT_EQ(FailureOf(url, SiteDownload::Http()), "The mod's address is not on the website.");
        expected.push_back("download of " + url.value_or("?") + " refused: it is not on the website");
    }
    EXPECT_EQ(Logged(), expected);
    EXPECT_TRUE(site_.Requests().empty());
}

// 201, 204 and 206 are successes in HTTP but are refused too: a 206, for example, carries just a
// part of the body. The status is the whole text for the user, and the log gets no refusal line
// beyond the answer itself.
TEST_F(SiteDownloadTest, StatusesOtherThanOkAndRedirectsAreNamed) {
    for (const int status : {201, 204, 206, 404, 503}) {
        SiteAnswer answer;
        answer.status = status;
        site_.Serve("/p.zip", answer);
        const std::size_t before = Logged().size();
        EXPECT_EQ(FailureOf(On("/p.zip"), SiteDownload::Http()),
                  "The website answered " + std::to_string(status) + ".");
        const Lines lines = Logged();
        // Just the lines this case added, as the log keeps growing through the loop.
        EXPECT_EQ(Lines(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                  Lines({"downloading " + On("/p.zip"), "website GET /p.zip: " + std::to_string(status)}));
    }
}

// The headers declare 67108865 bytes, one more than the cap, and then no body comes. Reading it
// would run into the 300 ms of quick_ and give the unreachable text, so the text about the size
// shows that the headers alone decided.
TEST_F(SiteDownloadTest, APackageDeclaredOneBytePastTheCapIsRefusedUnread) {
    SiteAnswer declared = SiteAnswer::Ok("");
    declared.declared_length = std::int64_t{SiteDownload::MaxBytes} + 1;
    declared.stall_after_headers = true;
    site_.Serve("/big.zip", declared);
    EXPECT_EQ(FailureOf(On("/big.zip"), quick_), "The mod is larger than the website takes.");
    EXPECT_EQ(Logged(), Lines({"downloading " + On("/big.zip"), "website GET /big.zip: 200",
                               "download of " + On("/big.zip") + " refused: more than 67108864 bytes"}));
}

// The user gets the same text whatever went wrong on the way, and the cause is found in the log.
// The fetch must turn an HttpException into its own exception, or FailureOf would not catch it.
TEST_F(SiteDownloadTest, TransportFailuresAreUnreachableWithTheirCause) {
    SiteAnswer reset;
    reset.reset = true;
    SiteAnswer stall = SiteAnswer::Ok("never");
    stall.stall_after_headers = true;
    // 10000 bytes at 20 ms each would take 200 seconds.
    SiteAnswer endless = SiteAnswer::Ok(std::string(10000, 'e'));
    endless.drip = 20ms;
    site_.Serve("/reset.zip", reset);
    site_.Serve("/stall.zip", stall);
    site_.Serve("/endless.zip", endless);
    // The gaps of 20 ms never reach the timeout of 2000 ms, so the deadline of 400 ms is what ends
    // the endless body.
    const HttpClient bounded({.timeout = 2000ms, .deadline = 400ms});
    // An empty message means that the cause is not compared, since the wording for a reset is not
    // fixed.
    const std::vector<std::tuple<std::string, const HttpClient*, std::string>> cases = {
        {"/reset.zip", &quick_, ""},
        {"/stall.zip", &quick_, "nothing came for 300 ms"},
        {"/endless.zip", &bounded, "the answer was not complete within 400 ms"},
    };
    for (const auto& [target, client, message] : cases) {
        SCOPED_TRACE(target);
        const std::size_t before = Logged().size();
        EXPECT_EQ(FailureOf(On(target), *client), SiteFeed::Unreachable);
        const Lines lines = Logged();
        ASSERT_FALSE(lines.empty());
        const std::string prefix = "download of " + On(target) + " failed: ";
        EXPECT_TRUE(lines.back().starts_with(prefix)) << lines.back();
        if (!message.empty()) {
            EXPECT_EQ(lines.back(), prefix + message);
        }
        // At least two new lines: the failure comes last and is not the only one.
        EXPECT_GT(lines.size(), before + 1);
    }
}

// A mod gets a fixed text without a number. Otherwise the cap is divided by 1048576 and the rest
// dropped, so 3145733 bytes give 3 MB and 1000 bytes give 0 MB.
TEST(SiteDownloadText, TooLargeNamesTheWebsiteForPackagesAndMegabytesElse) {
    EXPECT_EQ(SiteDownload::TooLarge("mod", 67108864), "The mod is larger than the website takes.");
    EXPECT_EQ(SiteDownload::TooLarge("thumbnail", 2097152), "The thumbnail is larger than 2 MB.");
    EXPECT_EQ(SiteDownload::TooLarge("thumbnail", 3 * 1048576 + 5), "The thumbnail is larger than 3 MB.");
    EXPECT_EQ(SiteDownload::TooLarge("thumbnail", 1000), "The thumbnail is larger than 0 MB.");
}

}  // namespace
}  // namespace qw::test
