/*
 * Checks that TopicCounters adds up calls, bytes and errors, keeps the longest call and words them
 * in one line.
 */
#include "bridge/TopicCounters.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

using namespace std::chrono_literals;

TEST(TopicCounters, CountsAndDescribesWithTheLongestCallInWholeMicroseconds) {
    TopicCounters counters;
    EXPECT_EQ(counters.Describe("ui.tick"),
              "Bridge topic ui.tick: 0 calls, 0 bytes in, 0 bytes out, longest 0 \xC2\xB5s, 0 errors.");
    // The bytes in add up to 3000000015, too many for a signed 32-bit integer, and the longest
    // call, 15500 ns, is cut to 15 microseconds, not rounded.
    counters.Count(10, 200, 1999ns, false);
    counters.Count(5, 0, 15500ns, true);
    counters.Count(3000000000LL, 7, 900ns, false);
    EXPECT_EQ(counters.Calls(), 3);
    EXPECT_EQ(counters.LongestCall(), 15500ns);
    EXPECT_EQ(counters.Describe("ui.tick"),
              "Bridge topic ui.tick: 3 calls, 3000000015 bytes in, 207 bytes out, longest "
              "15 \xC2\xB5s, 1 errors.");
}

}  // namespace
}  // namespace qw
