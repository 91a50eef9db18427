/*
 * Runs picture rounds that download over HTTP from the local test website, on threads that the
 * test joins before it looks at anything. One round meets a folder with leftovers, a good picture,
 * a refused one and a repeated address; a second round then finds its picture on disk. The results
 * are checked in the files, in the requests the website saw and in the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/site/ModThumbnails.h"
#include "mods/site/SiteFixture.h"
#include "mods/site/workers/JoinedThreads.h"
#include "mods/site/workers/ModPictures.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// Picture rounds against the local website on threads the test joins.
class ModPicturesSite : public SiteFixture {
protected:
    ModPictures::Routines Routines() {
        return ModPictures::Routines{
            .download = [](const std::string& url) { return ModThumbnails::Download(url); },
            .start = threads_.Start(),
        };
    }

    std::string NameOf(const std::string& url) const {
        return std::filesystem::path(ModThumbnails::PathOf(url)).filename().string();
    }

    JoinedThreads threads_;
};

TEST_F(ModPicturesSite, ARoundPrunesForeignFilesAndKeepsThePicturesAsDownloaded) {
    // The third number is the size in bytes, which the log repeats as "5000 bytes".
    const std::string png = PngOf(320, 180, 5000);
    // Begins as a JPEG file does, so it is refused for its content although the website answers
    // 200.
    std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string(60, 'j');
    site_.Serve("/thumbnails/a.png", SiteAnswer::Ok(png));
    site_.Serve("/thumbnails/b.jpg", SiteAnswer::Ok(jpeg));
    const std::string a = On("/thumbnails/a.png");
    const std::string b = On("/thumbnails/b.jpg");
    const std::string folder = std::string(ModThumbnails::Folder) + "/";
    tree_.File(folder + "notes.txt", "foreign");
    // A half-written file goes even though the picture it belongs to is in the list.
    tree_.File(ModThumbnails::PathOf(a) + ".tmp", "half a picture");
    // Pruning deletes files only, so this folder must survive it.
    tree_.Folder(folder + "kept-folder");

    ModPictures pictures(Routines());
    // The repeated address must lead to one request, as the two targets below show.
    pictures.Cache(tree_.Path(), {a, b, a});
    threads_.JoinAll();
    EXPECT_FALSE(pictures.Running());
    EXPECT_EQ(pictures.Rounds(), 1);
    EXPECT_EQ(tree_.Read(ModThumbnails::PathOf(a)), png);
    EXPECT_EQ(ModPictures::PathOf(tree_.Path(), a), ModThumbnails::PathOf(a));
    EXPECT_EQ(ModPictures::PathOf(tree_.Path(), b), std::nullopt);
    EXPECT_FALSE(tree_.Exists(folder + "notes.txt"));
    EXPECT_FALSE(tree_.Exists(ModThumbnails::PathOf(a) + ".tmp"));
    EXPECT_TRUE(tree_.Exists(folder + "kept-folder"));
    EXPECT_EQ(Targets(), (Lines{"/thumbnails/a.png", "/thumbnails/b.jpg"}));
    Lines lines = Logged();
    // The folder lists its files in no fixed order.
    ASSERT_GE(lines.size(), 2u);
    // Only the two deletions are sorted. The rest has a fixed order, because the round takes its
    // pictures one after the other as they were listed.
    std::sort(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, (Lines{"thumbnail cache: deleted " + NameOf(a) + ".tmp, which no mod of the list shows",
                            "thumbnail cache: deleted notes.txt, which no mod of the list shows",
                               "downloading " + a, "website GET /thumbnails/a.png: 200",
                               "thumbnail " + a + " taken, 5000 bytes",
                               "cached the image " + a + " as " + ModThumbnails::PathOf(a), "downloading " + b,
                               "website GET /thumbnails/b.jpg: 200", "thumbnail " + b + " refused: is no PNG",
                               "did not cache the image " + b + ": The thumbnail is no PNG."}));

    // A second round downloads nothing that is there already.
    pictures.Cache(tree_.Path(), {a});
    threads_.JoinAll();
    EXPECT_EQ(pictures.Rounds(), 2);
    // Still the two requests of the first round: the picture on disk was enough.
    EXPECT_EQ(site_.Requests().size(), 2u);
}

}  // namespace
}  // namespace qw::test
