/*
 * Checks over TLS that the certificates named in the process's environment decide whether a
 * request to the website succeeds. The first request uses the environment as the test run set it,
 * the next two replace it with a folder that holds the CA and with an empty one, and the last
 * shows that the first setting is back. Each request goes through Outcome, which turns a failure
 * into text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "mods/site/HttpClient.h"
#include "support/ScopedVariable.h"
#include "support/TestWebsite.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;

// The status of a GET of the website's page, or the failure's message.
std::string Outcome(const std::string& url) {
    // A new client for each call, so it is made under the variables that hold at that moment.
    HttpClient client({.timeout = 5000ms, .deadline = 20000ms});
    try {
        return std::to_string(client.Send({.method = "GET", .url = url, .bearer = {}, .json = {}}).Status());
    } catch (const HttpException& failure) {
        return failure.what();
    }
}

// The certificates a process names in SSL_CERT_FILE or SSL_CERT_DIR (the folder is what Android sets)
// are the ones trusted, and only they.
TEST(HttpClientTls, TrustsTheCertificatesTheProcessNames) {
    TestWebsite& site = TestWebsite::Shared();
    site.Serve("/tls", SiteAnswer::Ok("ok"));
    const SiteCertificates& certificates = SiteCertificates::Made();
    const std::string url = site.BaseByName() + "/tls";
    EXPECT_EQ(Outcome(url), "200");

    namespace fs = std::filesystem;
    const fs::path folder = fs::path(certificates.folder) / "by-hash";
    const fs::path empty = fs::path(certificates.folder) / "empty";
    fs::create_directories(folder);
    fs::create_directories(empty);
    // OpenSSL looks a CA up in a folder by a file named after the hash of its subject, with ".0"
    // for the first of that hash. std::system gives back an exit status but no output, hence the
    // file.
    const std::string hash_command =
        "openssl x509 -hash -noout -in '" + certificates.ca + "' > '" + (folder / "hash.txt").string() + "'";
    ASSERT_EQ(std::system(hash_command.c_str()), 0);
    std::string hash;
    std::ifstream(folder / "hash.txt") >> hash;
    fs::copy_file(certificates.ca, folder / (hash + ".0"), fs::copy_options::overwrite_existing);
    {
        // With the file variable out of the way, the folder alone decides.
        ScopedVariable file("SSL_CERT_FILE", std::nullopt);
        ScopedVariable dir("SSL_CERT_DIR", folder.string());
        EXPECT_EQ(Outcome(url), "200");
    }
    {
        ScopedVariable file("SSL_CERT_FILE", std::nullopt);
        ScopedVariable dir("SSL_CERT_DIR", empty.string());
        EXPECT_NE(Outcome(url), "200");
    }
    EXPECT_EQ(Outcome(url), "200");
}

}  // namespace
}  // namespace qw::test
