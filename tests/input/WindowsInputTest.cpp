/*
 * Tests WindowsInput against fake captures and a clock the test sets by hand, so no real window or
 * waiting is involved. The fake counts window searches, which shows when WindowsInput asks again
 * and when it relies on an earlier answer. The other tests check that wheel and key presses are
 * handed over once and that everything reads as empty without captures.
 */
#include "input/WindowsInput.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

// Captures as the window hook would give them, with a window that appears on demand.
class FakeCaptures : public IWindowCaptures {
public:
    void* FindGameWindow() override {
        ++searches;
        return window;
    }
    // Replaces the caller's set and then clears its own, so a press is handed over once.
    void TakeKeyPresses(KeySet& into) override {
        into = presses;
        presses.fill(0);
    }
    int32_t TakeWheel() override { return std::exchange(wheel, 0); }

    int searches = 0;
    void* window = nullptr;
    KeySet presses{};
    int32_t wheel = 0;
};

TEST(WindowsInput, WhileNoWindowIsFoundItSearchesAtMostEveryQuarterSecond) {
    FakeCaptures captures;
    int64_t now = 1000;
    WindowsInput input(&captures, [&] { return now; });

    struct Step {
        int64_t at;
        int searches;
    };
    // The gap runs from the last search: 1249 is 249 ms after 1000 and too soon, 1250 is exactly
    // 250 and searches, and 1600 is 350 after that. The three calls in each step share one search
    // at most.
    const Step steps[] = {{1000, 1}, {1000, 1}, {1100, 1}, {1249, 1}, {1250, 2}, {1251, 2}, {1600, 3}};
    for (const Step& s : steps) {
        now = s.at;
        EXPECT_EQ(input.Window(), nullptr);
        input.GameInFront();
        input.Pointer();
        EXPECT_EQ(captures.searches, s.searches) << "at " << s.at;
    }

    int window = 0;
    captures.window = &window;
    now = 1700;
    EXPECT_EQ(input.Window(), nullptr);  // too soon after the last search
    // The last search was at 1600, so 1700 is 100 ms later and 1850 is the first time tried that
    // reaches 250.
    now = 1850;
    EXPECT_EQ(input.Window(), &window);
    const int found_after = captures.searches;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(input.Window(), &window);
    }
    EXPECT_EQ(captures.searches, found_after);
}

// From 5000 to 10 the elapsed time is negative, hence below the gap; a plain comparison would hold
// off searching until the clock had passed 5250.
TEST(WindowsInput, AClockThatGoesBackDoesNotStopTheSearch) {
    FakeCaptures captures;
    int64_t now = 5000;
    WindowsInput input(&captures, [&] { return now; });
    input.Window();
    now = 10;
    input.Window();
    EXPECT_EQ(captures.searches, 2);
}

TEST(WindowsInput, TakesWheelAndKeyPressesFromTheCaptures) {
    FakeCaptures captures;
    captures.wheel = -3;
    // Each element holds 64 keys, so bit 5 of element 1 is key 64 + 5 = 69.
    captures.presses[1] = 1ull << 5;  // key 69
    WindowsInput input(&captures);
    KeySet set;
    // Starting with every bit set shows that the call overwrites the set instead of adding to it.
    set.fill(~0ull);
    input.TakeKeyPresses(set);
    EXPECT_TRUE(KeySetHolds(set, 69));
    EXPECT_FALSE(KeySetHolds(set, 68));
    EXPECT_EQ(input.TakeWheel(), -3);
    EXPECT_EQ(input.TakeWheel(), 0);
    input.TakeKeyPresses(set);
    EXPECT_EQ(set, KeySet{});
}

TEST(WindowsInput, WithoutCapturesThereIsNoWindowWheelOrPresses) {
    WindowsInput input;
    KeySet set;
    set.fill(~0ull);
    input.TakeKeyPresses(set);
    EXPECT_EQ(set, KeySet{});
    EXPECT_EQ(input.TakeWheel(), 0);
    EXPECT_EQ(input.Window(), nullptr);
    EXPECT_FALSE(input.GameInFront());
    EXPECT_EQ(input.Pointer(), std::nullopt);
}

}  // namespace
}  // namespace qw
