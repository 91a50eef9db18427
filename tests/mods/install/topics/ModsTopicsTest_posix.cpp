#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "mods/install/topics/ModsTopics.h"
#include "support/TempFolder.h"

namespace qw::test {
namespace {

struct StampCase {
    std::int64_t seconds;
    long nanoseconds;
    std::string ticks;
};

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
        const struct timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.Path("site.json").c_str(), times, 0), 0);
        EXPECT_EQ(ModsTopics::StampOf(tree.Path("site.json")), "7@" + c.ticks) << c.seconds;
    }
}

}  // namespace
}  // namespace qw::test
