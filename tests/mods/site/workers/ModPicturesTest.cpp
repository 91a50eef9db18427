/*
 * Checks how a picture worker folds requests, prunes its folder and outlives failures, with
 * neither threads nor network. Cache hands the work to a start routine that only queues it, and
 * RunStarted then runs it on the test's thread; Store runs a round straight away. The fake
 * download notes each address it is asked for, so the tests can tell what was fetched, in which
 * order and how often.
 */
#include "mods/site/workers/ModPictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "mods/site/ModThumbnails.h"
#include "runtime/Files.h"
#include "support/GameFolderFixture.h"
#include "support/TempFolder.h"
#include "support/TestWebsite.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// A picture worker whose rounds the test runs itself, over fake downloads.
class ModPicturesTest : public ::testing::Test {
protected:
    ModPictures::Routines Routines() {
        return ModPictures::Routines{
            .download =
                [this](const std::string& url) {
                    downloaded_.push_back(url);
                    // Lets a test look at the folder in the middle of a round. It is empty by
                    // default, and calling an empty std::function would throw.
                    if (on_download_) {
                        on_download_();
                    }
                    // An address that ends in "bad" fails after it was noted, so downloaded_ lists
                    // failed attempts too.
                    if (url.ends_with("bad")) {
                        throw std::runtime_error("The thumbnail is no PNG picture.");
                    }
                    return PngOf(4, 4);
                },
            .start =
                [this](std::function<void()> work) {
                    if (refuse_) {
                        return false;
                    }
                    works_.push_back(std::move(work));
                    return true;
                },
        };
    }

    void RunStarted() {
        // Exactly one work may be waiting: requests made during a round must be held by the
        // worker, not started beside it.
        ASSERT_EQ(works_.size(), 1u);
        std::function<void()> work = std::move(works_.back());
        works_.clear();
        work();
    }

    std::string Game() const { return tree_.Path(); }
    std::string Url(const std::string& name) const { return "https://mods.example/thumbnails/" + name; }
    bool Cached(const std::string& name) const { return tree_.Exists(ModThumbnails::PathOf(Url(name))); }

    TempTree tree_;
    GameLog log_{tree_};
    Lines downloaded_;
    std::function<void()> on_download_;
    bool refuse_ = false;
    std::vector<std::function<void()>> works_;
    // Declared last, so that it is built after the fields its routines use and destroyed before
    // them.
    ModPictures pictures_{Routines()};
};

TEST_F(ModPicturesTest, RequestsDuringARoundFoldIntoTheNewest) {
    pictures_.Cache(Game(), {Url("a")});
    EXPECT_TRUE(pictures_.Running());
    // The worker is busy, so this request is held, and each later one replaces the one before: of
    // b, c and d only d is left.
    pictures_.Cache(Game(), {Url("b")});
    pictures_.Cache(Game(), {Url("c")});
    pictures_.Cache(Game(), {Url("d")});
    EXPECT_EQ(pictures_.Rounds(), 0);
    RunStarted();
    EXPECT_EQ(downloaded_, (Lines{Url("a"), Url("d")}));
    // The single queued work ran both rounds, first a and then the held d, so no second start was
    // needed.
    EXPECT_EQ(pictures_.Rounds(), 2);
    EXPECT_FALSE(pictures_.Running());
    EXPECT_TRUE(works_.empty());
    // The held round pruned the first round's picture.
    EXPECT_FALSE(Cached("a"));
    EXPECT_TRUE(Cached("d"));
}

TEST_F(ModPicturesTest, ARefusedStartLeavesTheWorkerIdle) {
    refuse_ = true;
    // The refused request is dropped, not held: the next round downloads b alone.
    pictures_.Cache(Game(), {Url("a")});
    EXPECT_FALSE(pictures_.Running());
    refuse_ = false;
    pictures_.Cache(Game(), {Url("b")});
    EXPECT_TRUE(pictures_.Running());
    RunStarted();
    EXPECT_EQ(downloaded_, Lines{Url("b")});
    EXPECT_EQ(pictures_.Rounds(), 1);
}

TEST_F(ModPicturesTest, ARoundPrunesFirstAndDownloadsEachMissingPictureOnce) {
    const std::string kept = ModThumbnails::PathOf(Url("kept"));
    const std::string gone = ModThumbnails::PathOf(Url("gone"));
    tree_.File(kept, "the kept picture");
    tree_.File(gone, "a picture no mod shows");
    // Runs inside each download, so it fails the test if a single picture is fetched before the
    // pruning is over.
    on_download_ = [&] { EXPECT_FALSE(tree_.Exists(gone)) << "pruned before any download"; };
    // Of the five addresses, "kept" is on disk and the second "new" is there by its turn, which
    // leaves three downloads. The failure of "x-bad" does not keep "other" from its turn.
    pictures_.Store(Game(), {Url("new"), Url("kept"), Url("x-bad"), Url("new"), Url("other")});
    EXPECT_EQ(downloaded_, (Lines{Url("new"), Url("x-bad"), Url("other")}));
    EXPECT_EQ(tree_.Read(kept), "the kept picture");
    EXPECT_EQ(tree_.Read(ModThumbnails::PathOf(Url("new"))), PngOf(4, 4));
    EXPECT_EQ(ModPictures::PathOf(Game(), Url("new")), ModThumbnails::PathOf(Url("new")));
    EXPECT_EQ(ModPictures::PathOf(Game(), Url("x-bad")), std::nullopt);
    EXPECT_EQ(log_.Lines(),
              (Lines{"thumbnail cache: deleted " + std::filesystem::path(gone).filename().string() +
                         ", which no mod of the list shows",
                     "cached the image " + Url("new") + " as " + ModThumbnails::PathOf(Url("new")),
                     "did not cache the image " + Url("x-bad") + ": The thumbnail is no PNG picture.",
                     "cached the image " + Url("other") + " as " + ModThumbnails::PathOf(Url("other"))}));
}

TEST_F(ModPicturesTest, AFailedPruneIsLoggedAndTheRoundStillEnds) {
    // Gives the cache folder something to prune, so the round has a folder to list.
    tree_.File(ModThumbnails::PathOf(Url("old")));
    pictures_.Cache(Game(), {Url("a")});
    {
        // The round's second disk call, the listing of the cache folder, fails.
        Files::FailingCall failing(2, std::make_error_code(std::errc::permission_denied));
        RunStarted();
    }
    // An error in the pruning ends the round before its first download, but the round is still
    // counted and the worker is free again.
    EXPECT_TRUE(downloaded_.empty());
    EXPECT_EQ(pictures_.Rounds(), 1);
    EXPECT_FALSE(pictures_.Running());
    const Lines lines = log_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("caching the mods' images failed: system_error: ")) << lines[0];
    // The next round goes on as usual.
    pictures_.Cache(Game(), {Url("a")});
    RunStarted();
    // Only the second round downloaded anything, so the address appears once.
    EXPECT_EQ(downloaded_, Lines{Url("a")});
    EXPECT_EQ(pictures_.Rounds(), 2);
}

}  // namespace
}  // namespace qw::test
