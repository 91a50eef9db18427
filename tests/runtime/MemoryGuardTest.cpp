/*
 * Feeds a memory guard a scripted series of readings and checks when it advises a trim and what it
 * logs. Time is passed in as a number, so gaps of minutes are tested without waiting. The checks
 * of a case share one guard, and their order matters: a check judges the trim advised before it.
 */
#include "runtime/MemoryGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

// One memory.check: the free space and the time it reads, what the guard answers and the lines it
// logs meanwhile.
struct Check {
    std::int64_t free_mb;
    std::int64_t now_ms;
    // True means that the guard advises a trim now; a false answer may still log a change of the
    // gap.
    bool low;
    std::vector<std::string> logged;
};

struct GuardCase {
    const char* name;
    std::vector<Check> checks;
};

std::string Waits(const std::string& why, int seconds) {
    return why + ", so the next trim waits at least " + std::to_string(seconds) + " s";
}

std::string Freed(int mb) {
    return "the last trim freed " + std::to_string(mb) + " MB of address space";
}

class MemoryGuardChecks : public ::testing::TestWithParam<GuardCase> {};

TEST_P(MemoryGuardChecks, AdviseTrimsAtTheirGaps) {
    std::vector<std::string> lines;
    MemoryGuard guard([&](const std::string& line) { lines.push_back(line); });
    int i = 0;
    for (const Check& check : GetParam().checks) {
        // Cleared before each check, so lines holds only what this one logs.
        lines.clear();
        EXPECT_EQ(guard.Low(MemoryReading{1000, check.free_mb, 100}, check.now_ms), check.low)
            << "check " << i;
        EXPECT_EQ(lines, check.logged) << "check " << i;
        ++i;
    }
}

// The gap runs from the last advised trim, not from the check that changed it. In the second case
// the trim at 0 frees 5 MB, the gap doubles from 20 to 40 s, and 39999 is refused while 40000
// passes. After 80 and 160 the next step is held at 300 instead of 320; one more poor trim changes
// nothing and logs nothing. Freeing 50 MB brings back 20 s. In the third case 300 MB free is
// already enough, and 350 resets the gap.
INSTANTIATE_TEST_SUITE_P(
    MemoryGuard, MemoryGuardChecks,
    ::testing::Values(GuardCase{"AlittleFreedDoublesTheGapAndTheNextCheckWaits",
                                {{250, 0, true, {}}, {260, 1000, false, {Waits(Freed(10), 40)}}}},
                      GuardCase{"TrimsThatFreeLittleGrowTheGapToFiveMinutesThenOneThatHelpsResetsIt",
                                {{250, 0, true, {}},
                                 {255, 1000, false, {Waits(Freed(5), 40)}},
                                 {255, 39999, false, {}},
                                 {255, 40000, true, {}},
                                 {200, 41000, false, {Waits(Freed(-55), 80)}},
                                 {200, 120000, true, {}},
                                 {201, 121000, false, {Waits(Freed(1), 160)}},
                                 {201, 280000, true, {}},
                                 {202, 281000, false, {Waits(Freed(1), 300)}},
                                 {202, 580000, true, {}},
                                 {203, 581000, false, {}},
                                 {203, 879999, false, {}},
                                 {203, 880000, true, {}},
                                 {253, 881000, false, {Waits(Freed(50), 20)}},
                                 {253, 900000, true, {}}}},
                      GuardCase{"FreeSpaceAtTheFloorNeverTrimsAndResetsTheGap",
                                {{300, 0, false, {}},
                                 {250, 1, true, {}},
                                 {255, 2, false, {Waits(Freed(5), 40)}},
                                 {350, 3, false, {Waits("350 MB of address space are free again", 20)}},
                                 {250, 20000, false, {}},
                                 {250, 20001, true, {}},
                                 {400, 20002, false, {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qw
