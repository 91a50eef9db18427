/*
 * Tests the bridge's bounded event queue by posting topics with payloads and comparing what a
 * drain hands back. Ordinary events are held to the limit by dropping the oldest, while a topic
 * registered with Coalesce keeps just its newest event and takes no room. The case table runs
 * lists of posts through a fresh queue and checks the drained events, the drop count and the log
 * lines. Separate tests cover repeated overflow, payloads refused at Post and constructor
 * arguments.
 */
#include "bridge/BridgeEventQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/RecordingLog.h"
#include "support/Values.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using test::NestedArrays;
using test::RecordingLog;

constexpr const char* kStatus = "mods.installing";

std::vector<std::string> Topics(const std::vector<BridgeEvent>& events) {
    std::vector<std::string> topics;
    for (const BridgeEvent& event : events) {
        topics.push_back(event.Topic);
    }
    return topics;
}

struct Post {
    std::string topic;
    int payload;
};

// One run of the queue: posts go in by list order, and the other lists are the whole expected
// outcome, so an empty log means that nothing may be logged.
struct QueueCase {
    const char* name;
    std::int32_t limit;
    std::vector<Post> posts;
    std::vector<BridgeEvent> drained;
    std::int64_t dropped;
    std::vector<std::string> log;
};

class QueueOrder : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueueOrder, DrainsInQueueOrderWithinTheLimit) {
    const QueueCase& c = GetParam();
    auto log = std::make_shared<RecordingLog>();
    BridgeEventQueue queue(log, c.limit);
    queue.Coalesce(kStatus);
    for (const Post& post : c.posts) {
        queue.Post(post.topic, post.payload);
    }
    // Count is read before TakeAll because the drain empties the queue, as the last check
    // confirms. Dropped keeps its total through the drain.
    EXPECT_EQ(queue.Count(), c.drained.size());
    EXPECT_EQ(queue.TakeAll(), c.drained);
    EXPECT_EQ(queue.Dropped(), c.dropped);
    EXPECT_EQ(log->lines, c.log);
    EXPECT_EQ(queue.Count(), 0u);
}

// Builds the expected warning word for word. The topic in first is that of the first event dropped
// since the last drain, so after a and then b are dropped the line still names a.
std::string Overflow(int limit, const std::string& first) {
    return "The bridge's event queue passed " + std::to_string(limit) +
           " events; it drops the oldest ones, first " + first + ", until the scripts drain it.";
}

// With limit 3, posting a, b, c, d drops a and logs it; adding e drops b in silence, so dropped is
// 2 with one log line. With limit 1, the posts a, status, b hold two messages, so a goes and the
// status event stays. A repeated status post moves to the end: a, status 10, b, status 20 drains
// as a, b, status 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueOrder,
    ::testing::Values(QueueCase{"UnderTheLimit", 3, {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}, 0, {}},
                      QueueCase{"OneOverDropsTheOldest",
                                3,
                                {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}},
                                {{"b", 2}, {"c", 3}, {"d", 4}},
                                1,
                                {Overflow(3, "a")}},
                      QueueCase{"FurtherDropsAreNotLoggedAgain",
                                3,
                                {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}},
                                {{"c", 3}, {"d", 4}, {"e", 5}},
                                2,
                                {Overflow(3, "a")}},
                      QueueCase{"StatusEventTakesItsLatestPlace",
                                3,
                                {{"a", 1}, {kStatus, 10}, {"b", 2}, {kStatus, 20}},
                                {{"a", 1}, {"b", 2}, {kStatus, 20}},
                                0,
                                {}},
                      QueueCase{"StatusEventDoesNotCountTowardTheLimit",
                                1,
                                {{"a", 1}, {kStatus, 10}, {"b", 2}},
                                {{kStatus, 10}, {"b", 2}},
                                1,
                                {Overflow(1, "a")}},
                      QueueCase{"DropWalksPastStatusEventsToTheOldestMessage",
                                2,
                                {{kStatus, 10}, {"a", 1}, {"b", 2}, {"c", 3}},
                                {{kStatus, 10}, {"b", 2}, {"c", 3}},
                                1,
                                {Overflow(2, "a")}},
                      QueueCase{"StatusEventsAloneAreNeverDropped",
                                1,
                                {{kStatus, 1}, {kStatus, 2}, {kStatus, 3}},
                                {{kStatus, 3}},
                                0,
                                {}},
                      QueueCase{"StatusTopicsCompareWithCase",
                                3,
                                {{"Mods.Installing", 1}, {"Mods.Installing", 2}},
                                {{"Mods.Installing", 1}, {"Mods.Installing", 2}},
                                0,
                                {}}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return info.param.name; });

// A drain rearms the warning. With limit 2, the third post drops a and logs it; after the drain,
// posting d, e, f, g drops d and e but logs just d. Dropped runs on across drains: 1 + 2 = 3.
TEST(BridgeEventQueue, OverflowIsLoggedAgainAfterADrainAndDroppedKeepsCounting) {
    auto log = std::make_shared<RecordingLog>();
    BridgeEventQueue queue(log, 2);
    for (const char* topic : {"a", "b", "c"}) {
        queue.Post(topic, 0);
    }
    EXPECT_EQ(Topics(queue.TakeAll()), (std::vector<std::string>{"b", "c"}));
    for (const char* topic : {"d", "e", "f", "g"}) {
        queue.Post(topic, 0);
    }
    EXPECT_EQ(Topics(queue.TakeAll()), (std::vector<std::string>{"f", "g"}));
    EXPECT_EQ(queue.Dropped(), 3);
    EXPECT_EQ(log->lines, (std::vector<std::string>{Overflow(2, "a"), Overflow(2, "d")}));
}

// 5000 messages against a limit of 1024 leave payloads 3976 to 4999, and the one status event
// comes on top, giving 1025.
TEST(BridgeEventQueue, ReplacingAStatusEventManyTimesKeepsOneAndTheMessagesInOrder) {
    auto log = std::make_shared<RecordingLog>();
    BridgeEventQueue queue(log, 1024);
    queue.Coalesce(kStatus);
    for (int i = 0; i < 5000; ++i) {
        queue.Post(kStatus, i);
        queue.Post("m", i);
    }
    EXPECT_EQ(queue.Count(), 1025u);
    std::vector<BridgeEvent> events = queue.TakeAll();
    // A fatal check, since the indexes below reach 1024 and would read past the end of a shorter
    // vector.
    ASSERT_EQ(events.size(), 1025u);
    // The newest status event sits after the message posted before it, before the last message.
    EXPECT_EQ(events[1023], (BridgeEvent{kStatus, 4999}));
    EXPECT_EQ(events[1022], (BridgeEvent{"m", 4998}));
    EXPECT_EQ(events[1024], (BridgeEvent{"m", 4999}));
    EXPECT_EQ(events[0], (BridgeEvent{"m", 5000 - 1024}));
    EXPECT_EQ(queue.Dropped(), 5000 - 1024);
}

struct RefusalCase {
    const char* name;
    RubyRef payload;
    std::string text;
};

class QueueRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Post checks the payload itself and throws to its caller, naming the topic. Events posted before
// and after the refused one drain as if it had never been tried.
TEST_P(QueueRefusal, RefusesAtThePosterAndKeepsTheQueue) {
    auto log = std::make_shared<RecordingLog>();
    BridgeEventQueue queue(log, 4);
    queue.Post("before", 1);
    try {
        queue.Post("ui.tree", GetParam().payload);
        FAIL() << "the post was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().text);
    }
    queue.Post("after", 2);
    EXPECT_EQ(queue.TakeAll(), (std::vector<BridgeEvent>{{"before", 1}, {"after", 2}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueRefusal,
    ::testing::Values(
        // A payload sits two values deep in the drain: 254 nested Arrays reach level 256.
        RefusalCase{"NestedTooDeep", NestedArrays(255),
                    "The event ui.tree: The value nests deeper than 256 values."},
        RefusalCase{"OtherEncoding",
                    Array({std::make_shared<RubyString>("\x82\xa0", RubyEncoding::Other, "Shift_JIS")}),
                    "The event ui.tree: A String in Shift_JIS cannot cross the bridge."},
        RefusalCase{"NilKey",
                    [] {
                        // Setting the nil key succeeds while the case is built; the refusal comes
                        // later, from Post.
                        auto hash = RubyHash::Make();
                        hash->Set(RubyNil::Value(), 1);
                        return RubyRef(hash);
                    }(),
                    "The event ui.tree: Nil as a Hash key cannot cross the bridge."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The accepted side of the depth limit: 254 Arrays plus the drain's own two levels make 256, while
// 255 make 257 and are refused.
TEST(BridgeEventQueue, TakesAPayloadAtTheDeepestLevelADrainAllows) {
    BridgeEventQueue queue(std::make_shared<RecordingLog>(), 4);
    queue.Post("deep", NestedArrays(254));
    EXPECT_EQ(queue.Count(), 1u);
}

TEST(BridgeEventQueue, MissingPayloadFails) {
    BridgeEventQueue queue(std::make_shared<RecordingLog>(), 4);
    EXPECT_THROW(queue.Post("a", RubyRef()), std::invalid_argument);
    EXPECT_EQ(queue.Count(), 0u);
}

// A null log throws invalid_argument, while a limit of zero or below throws out_of_range.
TEST(BridgeEventQueue, ConstructionNeedsALogAndAPositiveLimit) {
    EXPECT_THROW(BridgeEventQueue(nullptr, 4), std::invalid_argument);
    EXPECT_THROW(BridgeEventQueue(std::make_shared<RecordingLog>(), 0), std::out_of_range);
    EXPECT_THROW(BridgeEventQueue(std::make_shared<RecordingLog>(), -1), std::out_of_range);
}

TEST(BridgeEventQueue, TakeAllOfAnEmptyQueueIsEmpty) {
    BridgeEventQueue queue(std::make_shared<RecordingLog>(), 4);
    EXPECT_TRUE(queue.TakeAll().empty());
}

}  // namespace
}  // namespace qw
