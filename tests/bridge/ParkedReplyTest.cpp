/*
 * Checks how ParkedReply hands an answer to a caller's buffer. Hand copies an answer that fits and
 * returns its size; one too big is parked whole and the call returns the size negated, leaving the
 * buffer as it was. Take then retries from the parked copy until a buffer is large enough, which
 * empties the parking place, as does Drop.
 */
#include "bridge/ParkedReply.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

struct HandCase {
    const char* name;
    std::size_t bytes;
    std::size_t buffer;
    // The bytes copied, or minus the bytes needed when parked: 9 bytes for a buffer of 8 give -9.
    std::int32_t handed;
    bool parked;
};

class ParkedReplyHand : public ::testing::TestWithParam<HandCase> {};

TEST_P(ParkedReplyHand, CopiesWhatFitsAndParksTheRest) {
    const HandCase& c = GetParam();
    std::vector<std::uint8_t> bytes(c.bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Counts up from 1, so with at most 9 bytes no value equals the 0xEE filler.
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    std::vector<std::uint8_t> buffer(c.buffer, 0xEE);
    ParkedReply parked;
    EXPECT_EQ(parked.Hand(bytes, buffer), c.handed);
    EXPECT_EQ(parked.IsParked(), c.parked);
    EXPECT_EQ(parked.Size(), c.parked ? c.bytes : 0u);
    if (!c.parked) {
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
        // Nothing past the answer is touched.
        EXPECT_TRUE(
            std::all_of(buffer.begin() + c.bytes, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    } else {
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParkedReplyHand,
                         ::testing::Values(HandCase{"Fits", 5, 8, 5, false},
                                           HandCase{"FitsExactly", 8, 8, 8, false},
                                           HandCase{"OneTooMany", 9, 8, -9, true},
                                           HandCase{"NoBuffer", 3, 0, -3, true},
                                           HandCase{"NothingToHand", 0, 0, 0, false}),
                         [](const ::testing::TestParamInfo<HandCase>& info) { return info.param.name; });

TEST(ParkedReply, TakeKeepsTheAnswerUntilABufferHoldsItWhole) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    ParkedReply parked;
    std::vector<std::uint8_t> none;
    // Zero means nothing is parked; Take returns it again below once the answer has been taken or
    // dropped.
    EXPECT_EQ(parked.Take(none), 0);
    ASSERT_EQ(parked.Hand(bytes, none), -6);

    std::vector<std::uint8_t> small(5);
    EXPECT_EQ(parked.Take(small), -6);
    EXPECT_TRUE(parked.IsParked());
    std::vector<std::uint8_t> exact(6);
    EXPECT_EQ(parked.Take(exact), 6);
    EXPECT_EQ(exact, bytes);
    EXPECT_FALSE(parked.IsParked());
    EXPECT_EQ(parked.Take(exact), 0);

    ASSERT_EQ(parked.Hand(bytes, none), -6);
    parked.Drop();
    EXPECT_FALSE(parked.IsParked());
    EXPECT_EQ(parked.Size(), 0u);
    EXPECT_EQ(parked.Take(exact), 0);
}

}  // namespace
}  // namespace qw
