/*
 * Pins the exact ticks of a stamp by setting write times to the nanosecond, and the normal form of
 * a page address against a local test website.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "mods/install/topics/ModsTopics.h"
#include "mods/site/SiteFixture.h"
#include "support/TempFolder.h"

namespace qw::test {
namespace {

struct StampCase {
    std::int64_t seconds;
    long nanoseconds;
    std::string ticks;
};

// A second is 10000000 ticks, and 1970 begins at tick 621355968000000000. Part ticks are cut off:
// 99 ns add 0, and 123456789 ns add 1234567. Times before 1970 count downwards.
TEST(ModsTopicsStamp, TicksCountTheWriteTimeIn100NanosecondsFromTheYearOne) {
    TempTree tree;
    tree.File("site.json", "1234567");
    const StampCase cases[] = {
        {0, 0, "621355968000000000"},
        {1, 99, "621355968010000000"},
        {1700000000, 123456789, "638355968001234567"},
        {-1, 0, "621355967990000000"},
    };
    for (const StampCase& c : cases) {
        // The second entry is the write time; the first, the access time, does not matter here.
        const struct timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.Path("site.json").c_str(), times, 0), 0);
        EXPECT_EQ(ModsTopics::StampOf(tree.Path("site.json")), "7@" + c.ticks) << c.seconds;
    }
}

class ModsTopicsPage : public SiteFixture {};

// The scheme and host must match, but the port may be left out. The accepted address gets a
// lower-case host, loses "/a/.." and "#top", and keeps its query.
TEST_F(ModsTopicsPage, APageIsAnHttpsAddressOnTheWebsitesHostInItsNormalForm) {
    const std::string port = std::to_string(site_.Port());
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"/mods/tidy", std::nullopt},
        {"http://localhost:" + port + "/mods/tidy", std::nullopt},
        {"https://127.0.0.1:" + port + "/mods/tidy", std::nullopt},
        {"https://example.org/mods/tidy", std::nullopt},
        {"https://LocalHost:" + port + "/a/../mods/tidy?x=1#top", "https://localhost:" + port + "/mods/tidy?x=1"},
        {"https://localhost/mods/tidy", "https://localhost/mods/tidy"},
    };
    for (const auto& [page, normal] : cases) {
        EXPECT_EQ(ModsTopics::PageOf(page), normal) << page.value_or("none");
    }
}

}  // namespace
}  // namespace qw::test
