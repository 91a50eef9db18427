/*
 * Downloads thumbnails from the test website through ModThumbnails::Download and checks the size
 * cap, the PNG check and the refusal of addresses elsewhere. FailureOf turns each download into
 * its failure text, and the tests compare that text with the log the fixture collects. The text is
 * for the user, while the log lines carry the address and the exact numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/site/ModThumbnails.h"
#include "mods/site/SiteDownload.h"
#include "mods/site/SiteFixture.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

class ModThumbnailsDownload : public SiteFixture {
protected:
    // Gives "" on success, and fills body just then. Exceptions of another type are not caught and
    // fail the test.
    std::string FailureOf(const std::string& url, std::string* body = nullptr) {
        try {
            std::string got = ModThumbnails::Download(url);
            if (body != nullptr) {
                *body = std::move(got);
            }
            return "";
        } catch (const SiteDownloadException& failure) {
            return failure.what();
        }
    }
};

TEST_F(ModThumbnailsDownload, APngUpToTheCapIsTakenWithoutAKey) {
    EXPECT_EQ(ModThumbnails::Http().Timeout(), std::chrono::milliseconds(30000));
    EXPECT_EQ(ModThumbnails::Http().Deadline(), std::chrono::milliseconds(60000));
    // Exactly 2097152 bytes, with sides within 1024: the cap itself is still allowed.
    const std::string full = PngOf(1024, 768, ModThumbnails::MaxBytes);
    site_.Serve("/pictures/full.png", SiteAnswer::Ok(full));
    std::string body;
    EXPECT_EQ(FailureOf(On("/pictures/full.png"), &body), "");
    EXPECT_EQ(body, full);
    EXPECT_EQ(Logged(),
              Lines({"downloading " + On("/pictures/full.png"), "website GET /pictures/full.png: 200",
                     "thumbnail " + On("/pictures/full.png") + " taken, 2097152 bytes"}));
    // Download takes no key, so no authorization header may reach the website.
    EXPECT_FALSE(site_.Requests().at(0).headers.contains("authorization"));
}

TEST_F(ModThumbnailsDownload, PicturesPastTheCapOrNotPngAreRefused) {
    // One byte past the cap. Chunked framing declares no length, so the excess can be noticed only
    // by counting the bytes as they come.
    SiteAnswer over = SiteAnswer::Ok(PngOf(10, 10, ModThumbnails::MaxBytes + 1));
    over.framing = SiteAnswer::Framing::Chunked;
    site_.Serve("/over.png", over);
    site_.Serve("/photo.jpg", SiteAnswer::Ok(std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'j')));
    // A proper PNG header in a small file, refused for its sides alone.
    site_.Serve("/huge.png", SiteAnswer::Ok(PngOf(2048, 2048)));

    EXPECT_EQ(FailureOf(On("/over.png")), "The thumbnail is larger than 2 MB.");
    EXPECT_EQ(FailureOf(On("/photo.jpg")), "The thumbnail is no PNG.");
    EXPECT_EQ(FailureOf(On("/huge.png")),
              "The thumbnail is 2048x2048 pixels, not between 1x1 and 1024x1024.");
    // The same server and port under another host name. Nothing is asked of it, so the log has
    // neither a "downloading" nor a "website GET" line for it.
    EXPECT_EQ(FailureOf("https://127.0.0.1:" + std::to_string(site_.Port()) + "/huge.png"),
              "The thumbnail's address is not on the website.");
    EXPECT_EQ(Logged(), Lines({"downloading " + On("/over.png"), "website GET /over.png: 200",
                               "download of " + On("/over.png") + " refused: more than 2097152 bytes",
                               "downloading " + On("/photo.jpg"), "website GET /photo.jpg: 200",
                               "thumbnail " + On("/photo.jpg") + " refused: is no PNG",
                               "downloading " + On("/huge.png"), "website GET /huge.png: 200",
                               "thumbnail " + On("/huge.png") +
                                   " refused: is 2048x2048 pixels, not between 1x1 and 1024x1024",
                               "download of https://127.0.0.1:" + std::to_string(site_.Port()) +
                                   "/huge.png refused: it is not on the website"}));
}

}  // namespace
}  // namespace qw::test
