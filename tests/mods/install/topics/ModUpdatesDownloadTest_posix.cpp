/*
 * Runs ModUpdates::Download against the fixture's site and checks what it sends, returns and
 * writes to Install.ini. Each test sets the site's answers, builds a mod with ModAt and downloads
 * it through FailureOf, which turns a failure into text. Afterwards the recorded requests and the
 * bytes of Install.ini are compared with what the test set up, so the answers must be served
 * before the download starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/install/topics/ModUpdates.h"
#include "mods/site/SiteDownload.h"
#include "mods/site/SiteFixture.h"
#include "runtime/Sha256.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;

class ModUpdatesDownloadTest : public SiteFixture {
protected:
    // The listed hash is made from listed_bytes, not from what the site serves. Passing bytes
    // other than the served ones is how a test gets a package that differs from its listing.
    BrowsedMod ModAt(const std::string& target, const std::string& listed_bytes) const {
        BrowsedMod mod;
        mod.id = "site:tidy";
        mod.name = "Tidy";
        mod.install.key = mod.id;
        mod.install.file_url = On(target);
        mod.package_hash = Sha256::HexOf(listed_bytes);
        return mod;
    }
    // An earlier download, "maps", is already noted, so a test can tell adding a slug from
    // overwriting the line.
    void Keyed() const { tree_.File("Patch/Quillwork/Install.ini", "key=" + key_ + "\ndownloaded=maps\n"); }
    std::string Ini() const { return tree_.Read("Patch/Quillwork/Install.ini"); }

    // The failure's text, or "" when the package came.
    std::string FailureOf(const BrowsedMod& mod, std::string* bytes = nullptr) {
        // Only SiteDownloadException becomes text; another exception escapes and fails the test.
        // On failure *bytes keeps its old value.
        try {
            std::string got = ModUpdates::Download(mod, tree_.Path(), quick_);
            if (bytes) {
                *bytes = std::move(got);
            }
            return "";
        } catch (const SiteDownloadException& failure) {
            return failure.what();
        }
    }

    // Looks for key_ alone, so a test in which another key is made has to search the log for that
    // one itself.
    void ExpectKeyNeverLogged() const {
        for (const std::string& line : Logged()) {
            EXPECT_EQ(line.find(key_), std::string::npos) << line;
        }
    }

    HttpClient quick_{{.timeout = 2000ms, .deadline = 20000ms}};
    // 40 + 24 = 64 characters, the same length the last test expects of a key that was made.
    const std::string key_ = std::string(40, 'c') + std::string(24, '7');
};

TEST_F(ModUpdatesDownloadTest, TheKeyGoesWithEveryHopAndAVerifiedPackageIsNoted) {
    Keyed();
    site_.Serve("/p/tidy.zip", SiteAnswer::Redirect(302, "/cdn/tidy-1.zip"));
    site_.Serve("/cdn/tidy-1.zip", SiteAnswer::Ok("PK package"));
    std::string bytes;
    EXPECT_EQ(FailureOf(ModAt("/p/tidy.zip", "PK package"), &bytes), "");
    EXPECT_EQ(bytes, "PK package");
    const std::vector<SiteRequest> requests = site_.Requests();
    // One request for the redirect and one for its target; the loop below wants the key on both.
    ASSERT_EQ(requests.size(), 2u);
    for (const SiteRequest& request : requests) {
        EXPECT_EQ(request.headers.at("authorization"), "Bearer " + key_) << request.target;
    }
    EXPECT_EQ(Ini(), "key=" + key_ + "\ndownloaded=maps tidy\n");
    ExpectKeyNeverLogged();
}

TEST_F(ModUpdatesDownloadTest, APackageThatDiffersFromTheListLeavesInstallIniAlone) {
    Keyed();
    const std::string before = Ini();
    site_.Serve("/p/tidy.zip", SiteAnswer::Ok("PK changed"));
    EXPECT_EQ(FailureOf(ModAt("/p/tidy.zip", "PK package")), SiteDownload::DiffersText);
    EXPECT_EQ(Ini(), before);

    SiteAnswer gone = SiteAnswer::Ok("no");
    gone.status = 404;
    site_.Serve("/p/gone.zip", gone);
    EXPECT_EQ(FailureOf(ModAt("/p/gone.zip", "PK package")), "The website answered 404.");
    EXPECT_EQ(Ini(), before);
    // The hash now matches what /p/tidy.zip serves, so only the address can make these two
    // downloads fail.
    BrowsedMod elsewhere = ModAt("/p/tidy.zip", "PK changed");
    elsewhere.install.file_url = "https://example.invalid/tidy.zip";
    EXPECT_EQ(FailureOf(elsewhere), "The mod's address is not on the website.");
    elsewhere.install.file_url = "";
    EXPECT_EQ(FailureOf(elsewhere), "The mod's address is not on the website.");
    EXPECT_EQ(Ini(), before);
    ExpectKeyNeverLogged();
}

TEST_F(ModUpdatesDownloadTest, WithRatingsOffNoKeyIsSentOrNoted) {
    tree_.File("Patch/Quillwork/Install.ini", "ratings=off\n");
    site_.Serve("/p/tidy.zip", SiteAnswer::Ok("PK package"));
    EXPECT_EQ(FailureOf(ModAt("/p/tidy.zip", "PK package")), "");
    ASSERT_EQ(site_.Requests().size(), 1u);
    EXPECT_FALSE(site_.Requests()[0].headers.contains("authorization"));
    EXPECT_EQ(Ini(), "ratings=off\n");
}

TEST_F(ModUpdatesDownloadTest, WithoutAKeyOneIsMadeAndSent) {
    site_.Serve("/p/tidy.zip", SiteAnswer::Ok("PK package"));
    EXPECT_EQ(FailureOf(ModAt("/p/tidy.zip", "PK package")), "");
    ASSERT_EQ(site_.Requests().size(), 1u);
    const std::string sent = site_.Requests()[0].headers.at("authorization");
    // "Bearer " takes 7 characters and the key 64, which is why substr(7) below yields the bare
    // key.
    ASSERT_EQ(sent.size(), 7u + 64u);
    // The test wrote no Install.ini, so both lines come from the download, and the key kept is the
    // one that was sent.
    EXPECT_EQ(Ini(), "key=" + sent.substr(7) + "\ndownloaded=tidy\n");
    for (const std::string& line : Logged()) {
        EXPECT_EQ(line.find(sent.substr(7)), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace qw::test
