/*
 * Feeds hand-built Ruby values through ScriptInput and checks what it then answers about keys,
 * pointer, wheel and typed text. H and A build the hash and array values, and Report wraps a
 * device value under "device" before handing it to Read, so a test spells out just the inner
 * report. Keys and pointer mirror the latest device hash, while wheel notches and typed text
 * gather across reports until taken.
 */
#include "input/ScriptInput.h"

#include <gtest/gtest.h>

#include "bridge/marshal/RubyValue.h"

namespace qw {
namespace {

RubyRef H(std::initializer_list<std::pair<const char*, RubyRef>> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Set(key, value);
    }
    return hash;
}

RubyRef A(std::initializer_list<RubyRef> items) {
    return RubyArray::Of(items);
}

// The device value may be of any kind, including nil or an array, so tests can pass malformed
// reports through the same path as good ones.
void Report(ScriptInput& input, RubyRef device) {
    input.Read(H({{"device", std::move(device)}})->AsHash());
}

TEST(ScriptInput, ReadsTheDeviceReport) {
    ScriptInput input;
    // Wheel is -2 here and -1 in the next report, so the first take gives -3 and the second 0. The
    // next report has no "mouse" and lists just key 65, which clears the pointer and releases key
    // 1.
    Report(input, H({{"mouse", A({10, 20, 640, 480})}, {"keys", A({1, 65})}, {"wheel", -2}}));
    EXPECT_TRUE(input.GameInFront());
    EXPECT_FALSE(input.ButtonsSwapped());
    EXPECT_EQ(input.Pointer(), (ClientPointer{10, 20, 640, 480}));
    EXPECT_TRUE(input.KeyDown(1));
    EXPECT_TRUE(input.KeyDown(65));
    EXPECT_FALSE(input.KeyDown(2));

    // Wheel notches add up until taken.
    Report(input, H({{"wheel", -1}, {"keys", A({65})}}));
    EXPECT_EQ(input.TakeWheel(), -3);
    EXPECT_EQ(input.TakeWheel(), 0);
    EXPECT_EQ(input.Pointer(), std::nullopt);
    EXPECT_FALSE(input.KeyDown(1));
}

// A request without "device" and one whose device is nil both leave key 38 and the pointer as they
// were. A device hash that is present but empty counts as a report with nothing held, so both are
// cleared.
TEST(ScriptInput, NoReportKeepsWhatWasHeldAnEmptyReportReleasesIt) {
    ScriptInput input;
    Report(input, H({{"mouse", A({1, 2, 3, 4})}, {"keys", A({38})}}));
    input.Read(H({})->AsHash());
    Report(input, RubyNil::Value());
    EXPECT_TRUE(input.KeyDown(38));
    EXPECT_EQ(input.Pointer(), (ClientPointer{1, 2, 3, 4}));

    Report(input, H({}));
    EXPECT_FALSE(input.KeyDown(38));
    EXPECT_EQ(input.Pointer(), std::nullopt);
}

TEST(ScriptInput, MouseOtherThanFourIntegersIsNoPointer) {
    const RubyRef mice[] = {RubyNil::Value(), A({1, 2, 3}), A({1, 2, 3, 4, 5}), RubyRef("1,2,3,4"),
                            RubyRef(7)};
    for (const RubyRef& mouse : mice) {
        ScriptInput input;
        // A valid pointer is set first, so the empty result shows that the malformed value cleared
        // it, not merely that none was ever stored.
        Report(input, H({{"mouse", A({5, 5, 10, 10})}}));
        Report(input, H({{"mouse", mouse}}));
        EXPECT_EQ(input.Pointer(), std::nullopt) << mouse;
    }
}

// A "mouse" of the wrong shape just means no pointer, but a wrong kind inside "keys" or inside a
// four-item "mouse" throws. The last case uses 1 << 40, an Integer by kind yet too wide for a
// 32-bit key number.
TEST(ScriptInput, WrongKindsAreRefusedWithTheConversionMessage) {
    struct Case {
        RubyRef device;
        const char* message;
    };
    const Case cases[] = {
        {A({}), "Expected a Hash, found an Array."},
        {H({{"keys", A({65, "B"})}}), "Expected an Integer, found a String."},
        {H({{"mouse", A({1, 2, "3", 4})}}), "Expected an Integer, found a String."},
        {H({{"keys", A({BigInteger::FromUnsigned(1ull << 40)})}}),
         "The Integer 1099511627776 does not fit 32 bits."},
    };
    for (const Case& c : cases) {
        ScriptInput input;
        try {
            Report(input, c.device);
            ADD_FAILURE() << "no failure for " << c.device;
        } catch (const RubyValueException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// 2147483647 is the largest int32_t, so adding 5 must leave the sum there; wrapping would turn a
// scroll one way into a huge scroll the other way.
TEST(ScriptInput, WheelSumsSaturateInsteadOfOverflowing) {
    ScriptInput input;
    Report(input, H({{"wheel", 2147483647}}));
    Report(input, H({{"wheel", 5}}));
    EXPECT_EQ(input.TakeWheel(), 2147483647);
}

// Text arriving before SetActive(true) is lost, and a take empties what was gathered. Text still
// waiting when input is turned off is dropped along with whatever comes later.
TEST(ScriptInput, TypedTextIsGatheredOnlyWhileActive) {
    ScriptInput input;
    Report(input, H({{"typed", "lost"}}));
    input.SetActive(true);
    EXPECT_EQ(input.Take(), (ITypedText::Typed{"", 0}));

    // "é" is one UTF-16 unit, the emoji two; a stray byte becomes U+FFFD.
    Report(input, H({{"typed", "a\xC3\xA9"}}));
    Report(input, H({{"typed", RubyString::Binary("\xF0\x9F\x98\x80\xFF")}, {"keys", A({65})}}));
    // A "typed" that is not a string adds nothing and does not throw, unlike a wrong kind in
    // "keys".
    Report(input, H({{"typed", 5}}));
    // The count is in UTF-16 units, not bytes: a and é give 2, the emoji 2 and the replacement
    // character 1, so 5 in all.
    EXPECT_EQ(input.Take(), (ITypedText::Typed{"a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD", 5}));
    EXPECT_EQ(input.Take(), (ITypedText::Typed{"", 0}));

    Report(input, H({{"typed", "xy"}}));
    input.SetActive(true);  // turning on again drops what was gathered
    EXPECT_EQ(input.Take(), (ITypedText::Typed{"", 0}));
    Report(input, H({{"typed", "z"}}));
    input.SetActive(false);
    Report(input, H({{"typed", "w"}}));
    EXPECT_EQ(input.Take(), (ITypedText::Typed{"", 0}));
}

}  // namespace
}  // namespace qw
