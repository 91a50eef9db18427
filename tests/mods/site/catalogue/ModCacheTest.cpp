/*
 * Checks that the cache of website lists under Patch/Quillwork/Cache gives back what was stored
 * and turns a missing, refused or unreadable file into nullopt. Each test passes the path of its
 * own temporary tree to ModCache as the game folder. Put and Cached reach the cache files
 * directly, so loads and stores can be tested apart from each other. The log is the second result
 * to watch: a missing file is silent, while a refused file, an unreadable file or a failed store
 * leaves lines whose order and wording are checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mods/site/catalogue/ModCache.h"
#include "support/GameFolderFixture.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

class ModCacheTest : public ::testing::Test {
protected:
    std::string Game() const { return tree_.Path(); }
    std::string Cached(std::string_view name) const {
        return tree_.Read("Patch/Quillwork/Cache/" + std::string(name));
    }
    // Bypasses the Store functions, so a test can plant bytes that a loader has to refuse.
    void Put(std::string_view name, std::string_view bytes) const {
        tree_.File("Patch/Quillwork/Cache/" + std::string(name), bytes);
    }

    test::TempTree tree_;
    // Built from tree_, so it must stay declared after it: members are constructed in declaration
    // order and destroyed in reverse.
    test::GameLog log_{tree_};
};

const char* const List =
    R"({"mods":[{"slug":"m","versions":[{"uploadedAt":"2024-05-01T12:00:00Z","packages":[]}]}]})";

TEST_F(ModCacheTest, WithoutAFolderEveryLoaderGivesNoneQuietlyAndTheFirstStoreMakesIt) {
    EXPECT_EQ(ModCache::LoadSite(Game()), std::nullopt);
    EXPECT_EQ(ModCache::LoadCollections(Game()), std::nullopt);
    EXPECT_EQ(ModCache::LoadFilters(Game()), std::nullopt);
    EXPECT_EQ(ModCache::LoadVotes(Game()), std::nullopt);
    EXPECT_EQ(ModCache::ReadFile(Game(), "site.json"), std::nullopt);
    EXPECT_EQ(log_.Lines(), Lines{});
    // A load must not create folders as a side effect; only the store below makes them.
    EXPECT_FALSE(tree_.Exists("Patch"));

    EXPECT_TRUE(ModCache::StoreSite(Game(), List));
    EXPECT_EQ(Cached("site.json"), List);
    // A store writes site.json.tmp on its way to site.json, and a successful one leaves no
    // temporary file behind.
    EXPECT_FALSE(tree_.Exists("Patch/Quillwork/Cache/site.json.tmp"));
    const auto mods = ModCache::LoadSite(Game());
    ASSERT_TRUE(mods.has_value());
    ASSERT_EQ((*mods)->size(), 1u);
    EXPECT_EQ((*mods)->at(0).slug, "m");
}

TEST_F(ModCacheTest, EachStoreKeepsTheBytesExactlyUnderItsName) {
    // The length is given because the constructor without one would stop at the embedded null. The
    // 23 bytes are 18 of text, two for the line end, the null, 0xFF and the literal's own
    // terminator. They are no valid JSON as a whole, so this also shows that a store does not
    // check what it keeps.
    const std::string bytes("{\"collections\":[]}\r\n\0\xFF", 23);
    EXPECT_TRUE(ModCache::StoreCollections(Game(), bytes));
    EXPECT_TRUE(ModCache::StoreFilters(Game(), "{}"));
    EXPECT_TRUE(ModCache::StoreVotes(Game(), "{\"votes\":[]}"));
    // Empty bytes are stored like others and replace the votes kept just before.
    EXPECT_TRUE(ModCache::StoreVotes(Game(), ""));
    EXPECT_EQ(Cached("collections.json"), bytes);
    EXPECT_EQ(Cached("filters.json"), "{}");
    EXPECT_EQ(Cached("votes.json"), "");
    EXPECT_EQ(ModCache::ReadFile(Game(), "collections.json"), bytes);
    EXPECT_EQ(log_.Lines(), Lines{});
}

TEST_F(ModCacheTest, TheLoadersReadWhatTheReadersRead) {
    Put("collections.json", R"({"collections":[{"slug":"c","mods":[{"slug":"a","available":true}]}]})");
    Put("filters.json", R"({"categories":[{"value":"ui","name":"UI"}],"keywords":[{"value":"k"}]})");
    Put("votes.json", R"({"votes":[{"slug":"b","vote":"up"},{"slug":"a","vote":"up"}]})");
    const auto collections = ModCache::LoadCollections(Game());
    ASSERT_TRUE(collections.has_value());
    ASSERT_EQ((*collections)->size(), 1u);
    // The row names only a slug and its availability, so the field between them stays empty.
    EXPECT_EQ((*collections)->at(0).mods->at(0), (CollectionEntry{"a", "", true}));
    const auto filters = ModCache::LoadFilters(Game());
    ASSERT_TRUE(filters.has_value());
    EXPECT_EQ(*filters->categories, (std::vector<SiteCategory>{{"ui", "UI"}}));
    EXPECT_EQ(*filters->keywords, (std::vector<std::string>{"k"}));
    EXPECT_EQ(ModCache::LoadVotes(Game()), (SiteVotes::VoteMap{{"a", "up"}, {"b", "up"}}));
}

TEST_F(ModCacheTest, AFileTheReaderRefusesCountsAsNoneAfterBothLines) {
    Put("site.json", "");
    Put("collections.json", R"({"collections":{}})");
    Put("filters.json", "[]");
    Put("votes.json", "{\"votes\":");
    EXPECT_EQ(ModCache::LoadSite(Game()), std::nullopt);
    EXPECT_EQ(ModCache::LoadCollections(Game()), std::nullopt);
    EXPECT_EQ(ModCache::LoadFilters(Game()), std::nullopt);
    EXPECT_EQ(ModCache::LoadVotes(Game()), std::nullopt);
    const Lines lines = log_.Lines();
    // Three refused files give two lines each, one from the reader and one from the cache. The
    // votes give only the cache's line, hence 3 * 2 + 1 = 7.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[0].starts_with("the website's mod list could not be read: ")) << lines[0];
    EXPECT_EQ(
        lines[1],
        "the website's list in the cache count as none: The mod list of the website could not be read.");
    EXPECT_EQ(lines[2],
              "the website's collections could not be read: \"collections\" is an object, not an array");
    EXPECT_EQ(lines[3],
              "the website's collections in the cache count as none: The mod list of the website could not "
              "be read.");
    EXPECT_EQ(
        lines[4],
        "the website's filters could not be read: the holder of \"categories\" is an array, not an object");
    EXPECT_EQ(
        lines[5],
        "the website's filters in the cache count as none: The mod list of the website could not be read.");
    EXPECT_TRUE(lines[6].starts_with("this install's votes in the cache count as none: ")) << lines[6];
    // Nothing is deleted or repaired; a later store replaces the file.
    EXPECT_EQ(Cached("site.json"), "");
    EXPECT_TRUE(ModCache::StoreSite(Game(), List));
    EXPECT_TRUE(ModCache::LoadSite(Game()).has_value());
}

TEST_F(ModCacheTest, AFileThatCannotBeReadIsLoggedAndCountsAsNone) {
    // A folder under the file's name exists but cannot be read as a file. Reading fails before any
    // parsing, so one line is logged instead of two.
    tree_.Folder("Patch/Quillwork/Cache/site.json");
    EXPECT_EQ(ModCache::LoadSite(Game()), std::nullopt);
    const Lines lines = log_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("could not read site.json in the cache: ")) << lines[0];
}

TEST_F(ModCacheTest, AStoreThatCannotWriteItsTemporaryFileLeavesTheOldFile) {
    EXPECT_TRUE(ModCache::StoreSite(Game(), "old"));
    // A folder that holds something blocks the temporary name: it can neither be opened for
    // writing nor be deleted like a single file.
    tree_.Folder("Patch/Quillwork/Cache/site.json.tmp/held");
    EXPECT_FALSE(ModCache::StoreSite(Game(), "new"));
    EXPECT_EQ(Cached("site.json"), "old");
    const Lines lines = log_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("could not keep site.json in the cache: ")) << lines[0];

    // Where the cache folder cannot be made, nothing is kept either.
    test::TempTree other;
    other.File("Patch/Quillwork/Cache", "a file where the folder goes");
    EXPECT_FALSE(ModCache::StoreVotes(other.Path(), "{}"));
    // The store was given the other tree's path, yet its line arrives in the log of tree_.
    EXPECT_TRUE(log_.Lines().back().starts_with("could not keep votes.json in the cache: "))
        << log_.Lines().back();
}

TEST_F(ModCacheTest, TwoStoresOfOneNameAtOnceNeverTearTheFileOrFail) {
    // Both texts have the same length, so a file mixed from the two shows only in its content, not
    // in its size.
    const std::string a(300000, 'a');
    const std::string b(300000, 'b');
    std::atomic<int> failed{0};
    // Runs on both threads, so failures are counted in an atomic and checked after the joins.
    auto storing = [&](const std::string& bytes) {
        for (int i = 0; i < 40; ++i) {
            if (!ModCache::StoreVotes(Game(), bytes)) {
                ++failed;
            }
        }
    };
    std::thread first(storing, a);
    std::thread second(storing, b);
    first.join();
    second.join();
    EXPECT_EQ(failed.load(), 0);
    const std::string kept = Cached("votes.json");
    EXPECT_TRUE(kept == a || kept == b) << kept.size();
    EXPECT_EQ(log_.Lines(), Lines{});
}

}  // namespace
}  // namespace qw::test
