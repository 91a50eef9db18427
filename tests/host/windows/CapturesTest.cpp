/*
 * Checks the small state keepers behind Windows input: wheel turns gathered into notches, key
 * presses gathered into a bit set, and the guard that decides whether a window menu request is
 * swallowed. The first two collect until a take hands the result out and clears it, the wheel
 * keeping what is short of a notch. The guard remembers whether Alt went down while typing. Each
 * is fed plain numbers, so no window or message loop is needed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "host/windows/AltMenuGuard.h"
#include "host/windows/KeyPresses.h"
#include "host/windows/MouseWheel.h"

namespace qw {
namespace {

// Deltas turned, then what one take hands out.
struct WheelTake {
    std::vector<std::int32_t> deltas;
    std::int32_t notches;
};

TEST(MouseWheel, HandsOutWholeNotchesAndKeepsTheRestWithItsSign) {
    // A notch is 120, and division rounds toward zero, so -50 gives 0 and not -1. The last row
    // sums to 32766, which is 273 notches with 6 left over.
    const std::vector<WheelTake> takes = {
        {{120, 120, 10}, 2},  // keeps 10
        {{-130}, -1},         // 10 - 130 = -120, keeps 0
        {{}, 0},
        {{-50}, 0},  // keeps -50
        {{-70}, -1},
        {{119}, 0},
        {{1, -360}, -2},  // 120 - 360 = -240
        {{0x7FFF, 0x7FFF, -0x8000}, 273},
    };
    // One wheel serves all rows, so their order matters: each starts with the rest the row before
    // it left.
    MouseWheel wheel;
    int i = 0;
    for (const WheelTake& take : takes) {
        for (std::int32_t delta : take.deltas) {
            wheel.Turn(delta);
        }
        EXPECT_EQ(wheel.Take(), take.notches) << "take " << i++;
    }
}

TEST(MouseWheel, AWheelNobodyTakesStopsAtTheEndsOfItsRange) {
    MouseWheel wheel;
    // 70000 turns of 65534 come to about 4.59 billion, past the 32-bit maximum of 2147483647. The
    // sum must stay at that end and not wrap round to a negative one.
    for (int i = 0; i < 70000; ++i) {
        wheel.Turn(0x7FFF * 2);
    }
    EXPECT_EQ(wheel.Take(), std::numeric_limits<std::int32_t>::max() / 120);
    // About -4.59 billion, enough to pass the minimum even with the small rest the first take
    // left.
    for (int i = 0; i < 140000; ++i) {
        wheel.Turn(-0x8000);
    }
    EXPECT_EQ(wheel.Take(), std::numeric_limits<std::int32_t>::min() / 120);
}

TEST(KeyPresses, ATakeHandsOutEveryKeyOnceAndForgetsThem) {
    KeyPresses presses;
    for (std::uint8_t code : {0, 1, 63, 64, 65, 65, 65, 127, 128, 200, 255}) {
        presses.Note(code);
    }
    KeySet set{};
    presses.Take(set);
    // Code / 64 picks the word and code % 64 the bit: 200 is word 3, bit 8. Pressing 65 three
    // times still sets one bit.
    EXPECT_EQ(set, (KeySet{1ull | 2ull | (1ull << 63), 1ull | 2ull | (1ull << 63), 1ull,
                           (1ull << 8) | (1ull << 63)}));
    for (int code = 0; code < 256; ++code) {
        const bool noted = code == 0 || code == 1 || code == 63 || code == 64 || code == 65 || code == 127 ||
                           code == 128 || code == 200 || code == 255;
        EXPECT_EQ(KeyPresses::Holds(set, code), noted) << code;
    }
    // The set still holds the first take's bits, so this also shows that a take overwrites what
    // the caller passes in.
    presses.Take(set);
    EXPECT_EQ(set, KeySet{});
}

TEST(KeyPresses, SetsOfTheWrongSizeAndKeysBeyondThemAreCallerErrors) {
    KeyPresses presses;
    std::array<std::uint64_t, 3> short_set{};
    EXPECT_THROW(presses.Take(short_set), std::invalid_argument);
    // A longer set is accepted: key 3 gives 1 << 3 = 8 in the first word, the next three are
    // cleared, and the fifth keeps its 9.
    std::array<std::uint64_t, 5> long_set{9, 9, 9, 9, 9};
    presses.Note(3);
    presses.Take(long_set);
    EXPECT_EQ(long_set, (std::array<std::uint64_t, 5>{8, 0, 0, 0, 9}));

    const KeySet set{};
    EXPECT_THROW(KeyPresses::Holds(set, 256), std::out_of_range);
    EXPECT_THROW(KeyPresses::Holds(set, -1), std::out_of_range);
    // The limit follows the size of the set passed in, so a single word answers for keys 0 to 63.
    const std::array<std::uint64_t, 1> one{1ull << 5};
    EXPECT_TRUE(KeyPresses::Holds(one, 5));
    EXPECT_THROW(KeyPresses::Holds(one, 64), std::out_of_range);
}

// What reaches the guard, in order: a system key press (Alt or another, fresh or a repeat) or a
// window menu request with its character; and for a request, whether it is swallowed.
struct AltStep {
    enum Kind { Press, Menu } kind;
    bool typing;
    std::uint32_t key_or_character;
    std::intptr_t lParam;
    // Checked for Menu steps only; Press steps carry false.
    bool swallowed;
};

struct AltCase {
    const char* name;
    std::vector<AltStep> steps;
};

// The two differ in bit 30, which Windows sets in a key message when the key was already down.
constexpr std::intptr_t Fresh = 0x20380001;
constexpr std::intptr_t Repeat = 0x60380001;

TEST(AltMenuGuard, SwallowsAltAloneAndAltWithALetterWhileOrSinceTyping) {
    // Key 18 is Alt, and a menu request with character 0 is Alt pressed alone. That one is
    // swallowed even without a field, while Alt+Space then still passes.
    const std::vector<AltCase> cases = {
        {"alt alone", {{AltStep::Press, false, 18, Fresh, false}, {AltStep::Menu, false, 0, 0, true}}},
        {"alt+space without a field",
         {{AltStep::Press, false, 18, Fresh, false}, {AltStep::Menu, false, ' ', 0, false}}},
        {"alt+letter in a field",
         {{AltStep::Press, true, 18, Fresh, false}, {AltStep::Menu, true, 'f', 0, true}}},
        {"alt pressed in a field that closed, once",
         {{AltStep::Press, true, 18, Fresh, false},
          {AltStep::Menu, false, ' ', 0, true},
          {AltStep::Menu, false, ' ', 0, false}}},
        {"a repeat of alt keeps the fresh press",
         {{AltStep::Press, true, 18, Fresh, false},
          {AltStep::Press, false, 18, Repeat, false},
          {AltStep::Menu, false, ' ', 0, true}}},
        {"a fresh alt outside the field forgets the field",
         {{AltStep::Press, true, 18, Fresh, false},
          {AltStep::Press, false, 18, Fresh, false},
          {AltStep::Menu, false, ' ', 0, false}}},
        {"other system keys change nothing",
         {{AltStep::Press, true, 18, Fresh, false},
          {AltStep::Press, false, 'F', Fresh, false},
          {AltStep::Menu, false, 'f', 0, true}}},
    };
    for (const AltCase& c : cases) {
        // A new guard for each case, since a remembered Alt press would otherwise carry over into
        // the next.
        AltMenuGuard guard;
        int i = 0;
        for (const AltStep& step : c.steps) {
            if (step.kind == AltStep::Press) {
                guard.SystemKeyDown(step.typing, step.key_or_character, step.lParam);
            } else {
                EXPECT_EQ(guard.SwallowsKeyMenu(step.typing, step.key_or_character), step.swallowed)
                    << c.name << ", step " << i;
            }
            ++i;
        }
    }
}

}  // namespace
}  // namespace qw
