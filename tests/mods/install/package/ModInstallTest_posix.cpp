/*
 * Runs whole install jobs against a local web server and checks what ends up in the Patch folder.
 * Serve publishes a package and returns the mod describing it, Install starts the job and waits
 * for its threads, and only then do the tests read the job's progress, the installed tree and the
 * requests the server recorded. The server is shared between tests, so the fixture clears it
 * before each one.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mods/install/package/InstallJob.h"
#include "mods/install/package/ModInstall.h"
#include "mods/install/package/ZipArchive.h"
#include "mods/site/SiteDownload.h"
#include "runtime/Sha256.h"
#include "support/TestWebsite.h"

namespace qw {
namespace {

using test::Entries;
using test::SiteAnswer;
using test::TestWebsite;

std::string Fixture(const std::string& name) {
    return test::ReadFile(std::string(QW_TEST_DATA_DIR) + "/mods/site/fixtures/" + name);
}

// What a ZIP package holds by its paths in Patch, read back with the library's own reader.
Entries EntriesOf(const std::string& zip) {
    ZipArchive archive(zip);
    Entries entries;
    for (std::size_t i = 0; i < archive.Entries().size(); ++i) {
        entries.emplace_back(ModInstaller::PathInsidePatch(archive.Entries()[i].name), archive.Read(i));
    }
    return entries;
}

// Install jobs whose packages come from the local test website through the website's own download
// and check, with this install's key as the bearer token.
class WebsiteJob : public test::InstallJobFixture {
protected:
    // threads_ is declared before job_ because the result of its Start() goes into job_'s
    // constructor. The callback captures this, so it may run only while the fixture exists.
    WebsiteJob()
        : site_(TestWebsite::Shared()),
          job_(
              [this](const BrowsedMod& mod) {
                  return SiteDownload::Get(mod.install.file_url, mod.package_hash, Key);
              },
              threads_.Start()) {
        site_.Clear();
    }
    // Joining in the destructor's body ends the threads while job_ still exists; the members are
    // destroyed only afterwards, job_ first.
    ~WebsiteJob() override { threads_.JoinAll(); }

    // The website's certificates are made under the temporary folder of the first test to ask, so
    // before any test points that folder into its own tree.
    static void SetUpTestSuite() { TestWebsite::Shared(); }

    // A mod whose package the website serves at /files/<slug>.zip.
    BrowsedMod Serve(const std::string& slug, const std::string& name, const std::string& folder,
                     const std::string& zip) {
        // The files the mod lists are read from the package itself, so the two agree unless a test
        // changes the returned mod.
        BrowsedMod mod = test::MakeBrowsed(slug, name, "1.0", folder, EntriesOf(zip));
        mod.install.file_url = site_.BaseByName() + "/files/" + slug + ".zip";
        mod.package_hash = Sha256::HexOf(zip);
        site_.Serve("/files/" + slug + ".zip", SiteAnswer::Ok(zip));
        return mod;
    }

    void Install(std::vector<BrowsedMod> mods) {
        // ASSERT leaves only this helper, not the calling test. A nullopt means the job started,
        // and after JoinAll its progress is final.
        ASSERT_EQ(job_.Start(std::move(mods), Game(), {}), std::nullopt);
        threads_.JoinAll();
    }

    static constexpr const char* Key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

    TestWebsite& site_;
    test::JoinedThreads threads_;
    ModInstall job_;
};

TEST_F(WebsiteJob, PackagesFromTheWebsiteAreInstalled) {
    const std::string sample = Fixture("sample-mod.zip");
    const BrowsedMod first = Serve("sample-mod", "Sample Mod", "Sample Mod", sample);
    const BrowsedMod second =
        Serve("maps", "Maps", "Maps", test::MakeZip({{"Patch/Maps/Maps.rb", "puts 1\n"}}));

    Install({first, second});

    const std::shared_ptr<const InstallProgress> ended = job_.Progress();
    EXPECT_EQ(ended->error, std::nullopt);
    EXPECT_EQ(*ended->installed, (std::vector<std::string>{"Sample Mod", "Maps"}));
    const std::map<std::string, std::string> patch = test::TreeOf(PatchFs());
    for (const auto& [path, bytes] : EntriesOf(sample)) {
        EXPECT_EQ(patch.at(path), bytes) << path;
    }
    EXPECT_EQ(patch.at("Maps/Maps.rb"), "puts 1\n");
    ASSERT_EQ(site_.Requests().size(), 2u);
    for (const test::SiteRequest& request : site_.Requests()) {
        EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + Key);
    }
    EXPECT_TRUE(RoundFoldersLeft().empty());
}

TEST_F(WebsiteJob, APackageThatIsNotTheListedOneWritesNothing) {
    const BrowsedMod first = Serve("maps", "Maps", "Maps", test::MakeZip({{"Maps/Maps.rb", "puts 1\n"}}));
    BrowsedMod second = Serve("menus", "Menus", "Menus", test::MakeZip({{"Menus/Menus.rb", "puts 2\n"}}));
    // Replaced after Serve, so the server still sends the real package and only the expected hash
    // is off.
    second.package_hash = Sha256::HexOf("another package");

    Install({first, second});

    const std::shared_ptr<const InstallProgress> ended = job_.Progress();
    EXPECT_EQ(ended->mod, "Menus");
    EXPECT_EQ(ended->error, std::string(SiteDownload::DiffersText));
    // Maps had already passed and counts as done, yet none of its files may reach Patch once a
    // later package of the round is refused.
    EXPECT_EQ(ended->done, 1);
    EXPECT_TRUE(test::TreeOf(PatchFs()).empty());
    EXPECT_TRUE(RoundFoldersLeft().empty());
}

TEST_F(WebsiteJob, AMissingPackageIsTheWebsitesAnswer) {
    BrowsedMod gone = Serve("maps", "Maps", "Maps", test::MakeZip({{"Maps/Maps.rb", "puts 1\n"}}));
    // Takes back the answer Serve registered, so the mod keeps an address for which the server has
    // nothing.
    site_.Clear();

    Install({gone});

    EXPECT_EQ(job_.Progress()->mod, "Maps");
    EXPECT_EQ(job_.Progress()->error, "The website answered 404.");
    EXPECT_TRUE(test::TreeOf(PatchFs()).empty());
}

}  // namespace
}  // namespace qw
