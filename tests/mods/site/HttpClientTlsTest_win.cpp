#include <gtest/gtest.h>

#include <string>

#include "mods/site/HttpClient.h"
#include "support/TestWebsite.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;

// The status of a GET, or the kind and message of its failure.
std::string Outcome(const std::string& url) {
    HttpClient client({.timeout = 5000ms, .deadline = 20000ms});
    try {
        return std::to_string(client.Send({.method = "GET", .url = url, .bearer = {}, .json = {}}).Status());
    } catch (const HttpException& failure) {
        return std::string(failure.Why() == HttpException::Kind::Transport ? "transport: " : "other: ") +
               failure.what();
    }
}

// WinHTTP checks the website's certificate against the system's roots, which in the Wine test run's
// prefix hold the test CA: the website answers, and one whose certificate comes from another CA is
// refused before any request reaches it. (Wine matches the DNS names of a certificate only, so the
// website is asked by its name, as HRG_MODS_SITE names it.)
TEST(HttpClientTls, TrustsOnlyCertificatesOfTheSystemsRoots) {
    TestWebsite& site = TestWebsite::Shared();
    site.Serve("/tls", SiteAnswer::Ok("ok"));
    EXPECT_EQ(Outcome(site.BaseByName() + "/tls"), "200");

    TestWebsite other(TestWebsite::Security::Untrusted);
    other.Serve("/tls", SiteAnswer::Ok("ok"));
    const std::string refused = Outcome(other.BaseByName() + "/tls");
    EXPECT_TRUE(refused.starts_with("transport: ")) << refused;
    EXPECT_EQ(other.Requests().size(), 0u);
}

}  // namespace
}  // namespace qw::test
