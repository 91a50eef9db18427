/*
 * Drives a bridge context the way its caller would, with encoded requests and fixed-size reply
 * buffers, and checks the bytes, log lines and counters that come out. A positive result is the
 * number of bytes written, 0 means there is nothing to answer, and a negative one is the size of a
 * reply that was parked because the buffer was too small. The fixture registers one handler for
 * each kind of outcome. Time comes from a manual clock and frames are passed to Drain, so
 * durations and report periods are exact.
 */
#include "bridge/BridgeContext.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "bridge/BridgeEnvelope.h"
#include "bridge/BridgeRequestException.h"
#include "support/ManualClock.h"
#include "support/RecordingLog.h"
#include "support/Values.h"

namespace qw {
namespace {

using namespace std::chrono_literals;
using test::Array;
using test::Bytes;
using test::Dump;
using test::ErrorEnvelope;
using test::Hash;
using test::Load;
using test::ManualClock;
using test::NestedArrays;
using test::OkEnvelope;
using test::RecordingLog;

struct Reply {
    std::int32_t result = 0;
    RubyRef value;  // the decoded answer when result > 0
};

// A context with a few handlers that answer, refuse and fail in the ways a
// topic can, a recording log and a clock moved by hand.
class BridgeContextTest : public ::testing::Test {
protected:
    // The context's clock stands still unless a handler or a frame step advances it, which is why
    // the tests can compare call durations for equality.
    BridgeContextTest() : context_(7, log_, 1024, clock_.Source()) {
        context_.Register("echo", [](BridgeContext&, const RubyRef& request) { return request; });
        context_.Register("nil", [](BridgeContext&, const RubyRef&) { return RubyNil::Value(); });
        context_.Register("none", [](BridgeContext&, const RubyRef&) { return RubyRef(); });
        context_.Register("count", [this](BridgeContext&, const RubyRef&) {
            ++counted_;
            return RubyRef();
        });
        // 1999 ns is just short of 2 µs, so the counters report, which prints 1 µs for this
        // handler, shows that durations are cut off and not rounded.
        context_.Register("slow", [this](BridgeContext&, const RubyRef&) {
            clock_.Advance(1999ns);
            return RubyRef(1);
        });
        context_.Register("refuse", [](BridgeContext&, const RubyRef&) -> RubyRef {
            throw BridgeRequestException("The name is taken.");
        });
        // Asking a request for a kind it does not have throws from inside the handler. The context
        // has to blame the request for that (bad_request) and not itself (internal).
        context_.Register("wrong", [](BridgeContext&, const RubyRef& request) -> RubyRef {
            return request->AsHash()["a"];
        });
        context_.Register("boom", [](BridgeContext&, const RubyRef&) -> RubyRef {
            throw std::runtime_error("disk on fire");
        });
        // An int is no std::exception, so this gets past handlers that catch by that base and has
        // no message to report. The context must still turn it into an answer.
        context_.Register("odd", [](BridgeContext&, const RubyRef&) -> RubyRef { throw 7; });
        // The handler itself succeeds here. The failure comes later, when the reply is encoded, so
        // it is reported as internal although nothing was thrown by the topic.
        context_.Register("sjis", [](BridgeContext&, const RubyRef&) -> RubyRef {
            return std::make_shared<RubyString>("\x82\xa0", RubyEncoding::Other, "Shift_JIS");
        });
        context_.Register("post", [](BridgeContext& context, const RubyRef& request) {
            context.Events().Post("posted", request);
            return RubyRef();
        });
        // Tests compare the whole list of lines, so anything logged during the setup must not be
        // in it.
        log_->lines.clear();
    }

    // Sends the bytes as they are, so broken and empty requests can be tried. The reply is decoded
    // only when it was handed over; for a parked one `value` stays unset and `result` holds the
    // negated size. The bytes remain in buffer_ until the next call or drain made through the
    // fixture, for tests that compare them raw.
    Reply CallRaw(std::string_view topic, const std::vector<std::uint8_t>& request, std::size_t size = 4096) {
        buffer_.assign(size, 0);
        Reply reply;
        reply.result = context_.Call(Bytes(topic), request, buffer_);
        if (reply.result > 0) {
            reply.value = Load(buffer_, reply.result);
        }
        return reply;
    }

    Reply Call(std::string_view topic, const RubyRef& request, std::size_t size = 4096) {
        return CallRaw(topic, Dump(request), size);
    }

    // Runs one frame and reads its events with the same result convention as CallRaw. The decoded
    // value is a bare Array of [topic, payload] pairs, without the ok envelope of a call.
    Reply Drain(std::int64_t frame, std::size_t size = 4096) {
        buffer_.assign(size, 0);
        Reply reply;
        reply.result = context_.Drain(frame, buffer_);
        if (reply.result > 0) {
            reply.value = Load(buffer_, reply.result);
        }
        return reply;
    }

    // Null when nothing has been counted under that name in the current period: unknown topics get
    // no counters, and each report empties the list.
    const TopicCounters* CountersOf(std::string_view topic) const {
        for (const auto& [name, counters] : context_.Counters()) {
            if (name == topic) {
                return &counters;
            }
        }
        return nullptr;
    }

    // Members are initialised in the order of their declaration, and context_ is built from log_
    // and the clock's source. Both must therefore stay declared above it.
    ManualClock clock_;
    std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
    BridgeContext context_;
    std::vector<std::uint8_t> buffer_;
    int counted_ = 0;
};

TEST_F(BridgeContextTest, BatchIsTheFirstTopicAndTheRestKeepTheirOrder) {
    // The context registers "batch" itself on construction, before the fixture adds anything, so
    // it leads the list.
    EXPECT_EQ(context_.Topics(),
              (std::vector<std::string>{"batch", "echo", "nil", "none", "count", "slow", "refuse", "wrong",
                                        "boom", "odd", "sjis", "post"}));
    EXPECT_EQ(context_.Id(), 7);
    // No drain has run yet; the frame number changes only when a drain runs a frame.
    EXPECT_EQ(context_.Frame(), 0);
}

TEST_F(BridgeContextTest, RegisterRefusesBadTopicsAndHandlers) {
    auto handler = [](BridgeContext&, const RubyRef&) { return RubyRef(); };
    EXPECT_THROW(context_.Register("", handler), std::invalid_argument);
    EXPECT_THROW(context_.Register("x", BridgeHandler()), std::invalid_argument);
    // One name is built in and the other was added by the fixture; both must be refused alike, so
    // scripts cannot have a topic replaced under them.
    for (const char* taken : {"batch", "echo"}) {
        try {
            context_.Register(taken, handler);
            FAIL() << taken << " was registered twice";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "The topic " + std::string(taken) + " has a handler already.");
        }
    }
    // Exact comparison: another case is another topic.
    context_.Register("Echo", handler);
    EXPECT_EQ(context_.Topics().back(), "Echo");
    EXPECT_THROW(context_.EveryFrame(BridgeFrameStep()), std::invalid_argument);
    EXPECT_THROW(BridgeContext(1, nullptr, 1024), std::invalid_argument);
}

// One call on a fresh context and all it should leave behind. `counted` is false for topics that
// do not exist, in which case `errors` is not looked at.
struct CallCase {
    const char* name;
    std::string topic;
    std::vector<std::uint8_t> request;
    std::optional<RubyRef> answer;  // none: nothing is answered
    std::vector<std::string> log;
    bool counted;
    std::int64_t errors;
};

class ContextCall : public BridgeContextTest, public ::testing::WithParamInterface<CallCase> {};

// Each case gets its own fixture, so exactly one call is expected in the counters. The bytes out
// are those of the encoded envelope, not of the bare answer, and are 0 when nothing is answered.
TEST_P(ContextCall, AnswersWithTheEnvelopeAndCounts) {
    const CallCase& c = GetParam();
    Reply reply = CallRaw(c.topic, c.request);
    if (c.answer) {
        ASSERT_GT(reply.result, 0);
        EXPECT_EQ(reply.value, *c.answer);
    } else {
        EXPECT_EQ(reply.result, 0);
    }
    EXPECT_EQ(log_->lines, c.log);
    const TopicCounters* counters = CountersOf(c.topic);
    if (!c.counted) {
        EXPECT_EQ(counters, nullptr);
        return;
    }
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(counters->Calls(), 1);
    EXPECT_EQ(counters->BytesIn(), static_cast<std::int64_t>(c.request.size()));
    EXPECT_EQ(counters->BytesOut(), c.answer ? static_cast<std::int64_t>(Dump(*c.answer).size()) : 0);
    EXPECT_EQ(counters->Errors(), c.errors);
}

// A request that the decoder refuses. Sent to a known topic it gives bad_request before the
// handler runs; sent to an unknown one it gives unknown_topic, which shows that the missing topic
// takes precedence over the bad payload.
const std::vector<std::uint8_t> kSymbol = {0x04, 0x08, 0x3A, 0x06, 0x61};

// The cases cover plain answers, answers left out, failing handlers, requests that do not decode,
// unknown topics and replies that cannot be encoded. In the last one the nested request is
// accepted on the way in, but the envelope around the echoed value adds a level and takes it past
// the limit of 256. Failures that have no message of their own get a fixed text, and internal ones
// add the exception's type to the log line but not to the answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContextCall,
    ::testing::Values(
        CallCase{"AnswerIsOk", "echo", Dump(Array({1, "two"})), OkEnvelope(Array({1, "two"})), {}, true, 0},
        CallCase{"EmptyRequestIsNilAndNilIsNoAnswer", "echo", {}, std::nullopt, {}, true, 0},
        CallCase{"NilAnswerGivesNothing", "nil", Dump(5), std::nullopt, {}, true, 0},
        CallCase{"NoHandleGivesNothing", "none", Dump(5), std::nullopt, {}, true, 0},
        CallCase{"RefusedRequest",
                 "refuse",
                 Dump(5),
                 ErrorEnvelope("bad_request", "The name is taken."),
                 {"Bridge topic refuse answered bad_request: The name is taken."},
                 true,
                 1},
        CallCase{"WrongKindInTheRequest",
                 "wrong",
                 Dump(5),
                 ErrorEnvelope("bad_request", "Expected a Hash, found an Integer."),
                 {"Bridge topic wrong answered bad_request: Expected a Hash, found an Integer."},
                 true,
                 1},
        CallCase{"OtherFailureIsInternalWithItsDescription",
                 "boom",
                 Dump(5),
                 ErrorEnvelope("internal", "disk on fire"),
                 {"Bridge topic boom answered internal: disk on fire\nruntime_error: disk on fire"},
                 true,
                 1},
        CallCase{"FailureOfNoKnownTypeIsInternal",
                 "odd",
                 {},
                 ErrorEnvelope("internal", "An unknown failure."),
                 {"Bridge topic odd answered internal: An unknown failure.\nunknown: a failure of an unknown "
                  "kind"},
                 true,
                 1},
        CallCase{"UndecodableRequestNeverReachesTheHandler",
                 "count",
                 kSymbol,
                 ErrorEnvelope("bad_request", "The Symbol :a cannot cross the bridge."),
                 {"Bridge topic count answered bad_request: The Symbol :a cannot cross the bridge."},
                 true,
                 1},
        CallCase{"BrokenRequest",
                 "echo",
                 {0x04, 0x08},
                 ErrorEnvelope("bad_request", "Broken Marshal data: It ends inside a value."),
                 {"Bridge topic echo answered bad_request: Broken Marshal data: It ends inside a value."},
                 true,
                 1},
        CallCase{"UnknownTopicIsNotDecodedNorCounted",
                 "nope",
                 kSymbol,
                 ErrorEnvelope("unknown_topic", "There is no topic nope."),
                 {"Bridge topic nope answered unknown_topic: There is no topic nope."},
                 false,
                 0},
        CallCase{"TopicNamesAreComparedExactly",
                 "Echo",
                 Dump(1),
                 ErrorEnvelope("unknown_topic", "There is no topic Echo."),
                 {"Bridge topic Echo answered unknown_topic: There is no topic Echo."},
                 false,
                 0},
        CallCase{"IllFormedTopicBytesAreReadAsUtf8",
                 "a\xff",
                 Dump(1),
                 ErrorEnvelope("unknown_topic", "There is no topic a\xEF\xBF\xBD."),
                 {"Bridge topic a\xEF\xBF\xBD answered unknown_topic: There is no topic a\xEF\xBF\xBD."},
                 false,
                 0},
        CallCase{"AnswerThatCannotCross",
                 "sjis",
                 {},
                 ErrorEnvelope("internal",
                               "The reply cannot cross: A String in Shift_JIS cannot cross the bridge."),
                 {"Bridge topic sjis answered internal: The reply cannot cross: A String in Shift_JIS cannot "
                  "cross the "
                  "bridge."},
                 true,
                 1},
        CallCase{
            "AnswerNestedTooDeep",
            "echo",
            Dump(NestedArrays(256)),
            ErrorEnvelope("internal", "The reply cannot cross: The value nests deeper than 256 values."),
            {"Bridge topic echo answered internal: The reply cannot cross: The value nests deeper than 256 "
             "values."},
            true,
            1}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return info.param.name; });

// The "count" handler returns no handle, so the result is 0 and counted_ is the only sign that it
// ran.
TEST_F(BridgeContextTest, HandlerRunsWithTheDecodedRequest) {
    Reply reply = Call("count", Hash({{"a", 1}}));
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(counted_, 1);
}

// Repeated failures are held back by topic and code together. Two calls of "boom" give one line,
// and so do two of "nope"; "refuse" then adds the third.
TEST_F(BridgeContextTest, FailureIsLoggedOncePerPeriod) {
    Call("boom", 1);
    Call("boom", 2);
    Call("nope", 1);
    Call("nope", 1);
    EXPECT_EQ(log_->lines,
              (std::vector<std::string>{
                  "Bridge topic boom answered internal: disk on fire\nruntime_error: disk on fire",
                  "Bridge topic nope answered unknown_topic: There is no topic nope."}));
    // Another code of the same topic is another key.
    Call("refuse", 1);
    Call("refuse", 1);
    EXPECT_EQ(log_->lines.size(), 3u);

    // The first drain fixes where the period starts, here at frame 0, and the one 36000 frames
    // later ends it. That drain also writes the counters, so the log is cleared before the next
    // failure is checked.
    Drain(0);
    Drain(36000);  // the period ends with the counters report
    log_->lines.clear();
    Call("boom", 3);
    EXPECT_EQ(log_->lines,
              (std::vector<std::string>{
                  "Bridge topic boom answered internal: disk on fire\nruntime_error: disk on fire"}));
}

TEST_F(BridgeContextTest, ParkedReplyIsHandedOverWholeByALargeEnoughBuffer) {
    const RubyRef value = std::string(20, 'x');
    const std::vector<std::uint8_t> expected = Dump(OkEnvelope(value));
    const auto n = static_cast<std::int32_t>(expected.size());
    // Guards the test itself: with a reply of 16 bytes or fewer nothing would be parked below.
    ASSERT_GT(n, 16);

    EXPECT_EQ(Call("echo", value, 16).result, -n);
    std::vector<std::uint8_t> small(16);
    // A buffer that is too small, even an empty one, only asks for the size and leaves the reply
    // parked. The first buffer that fits takes it whole, after which there is nothing left and the
    // result is 0. None of this is worth a log line.
    EXPECT_EQ(context_.TakeReply(small), -n);
    EXPECT_EQ(context_.TakeReply({}), -n);
    std::vector<std::uint8_t> exact(n);
    EXPECT_EQ(context_.TakeReply(exact), n);
    EXPECT_EQ(exact, expected);
    EXPECT_EQ(context_.TakeReply(exact), 0);
    EXPECT_TRUE(log_->lines.empty());
}

TEST_F(BridgeContextTest, ParkedReplyNotTakenIsDroppedByTheNextCall) {
    const RubyRef value = std::string(20, 'x');
    const auto n = static_cast<std::int32_t>(Dump(OkEnvelope(value)).size());
    // With no room at all the call still runs and its reply is parked. The caller learns the size
    // from the negative result.
    EXPECT_EQ(Call("echo", value, 0).result, -n);
    // Drains leave a parked call reply alone.
    Drain(1);
    Reply next = Call("echo", 5);
    EXPECT_EQ(next.value, OkEnvelope(5));
    // The next call drops the parked reply and logs its topic and size, so a caller that forgets
    // TakeReply can be found. TakeReply then gives 0, as the second reply was handed over
    // directly.
    EXPECT_EQ(log_->lines, (std::vector<std::string>{"Bridge topic echo: its parked reply of " +
                                                     std::to_string(n) + " bytes was never taken."}));
    std::vector<std::uint8_t> big(4096);
    EXPECT_EQ(context_.TakeReply(big), 0);
}

TEST_F(BridgeContextTest, ParkedErrorNamesTheTopicThatParkedIt) {
    // Error envelopes are parked like any other reply, even for a topic that does not exist. The
    // later warning must name "nope", which parked it, and not "none", whose call dropped it.
    Reply parked = CallRaw("nope", {}, 8);
    ASSERT_LT(parked.result, 0);
    log_->lines.clear();
    Call("none", 1);
    EXPECT_EQ(log_->lines,
              (std::vector<std::string>{"Bridge topic nope: its parked reply of " +
                                        std::to_string(-parked.result) + " bytes was never taken."}));
}

// `answer` is empty when every entry succeeded: the answers of successful entries are not passed
// back, and only failures are listed.
struct BatchCase {
    const char* name;
    RubyRef request;
    std::optional<RubyRef> answer;
    int counted;  // runs of the "count" handler
};

class ContextBatch : public BridgeContextTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(ContextBatch, ChecksEveryEntryThenRunsThemInOrder) {
    const BatchCase& c = GetParam();
    Reply reply = Call("batch", c.request);
    if (c.answer) {
        ASSERT_GT(reply.result, 0);
        EXPECT_EQ(reply.value, *c.answer);
    } else {
        EXPECT_EQ(reply.result, 0);
    }
    EXPECT_EQ(counted_, c.counted);
}

// An entry of the failure list. It holds neither the position nor the payload of what failed, so a
// caller with the same topic twice has only the order to go by.
RubyRef Failed(std::string_view topic, std::string_view code, std::string_view text) {
    return Hash({{"topic", topic}, {"error", code}, {"text", text}});
}

// In most malformed batches a valid "count" entry comes first, and 0 runs of it prove that the
// shape of all entries is checked before the first one is run. An unknown topic is no fault of
// shape: it fails on its own while the entries around it still run. Entry numbers in the messages
// start at 0, so the bad second entry is "entry 1".
INSTANTIATE_TEST_SUITE_P(
    Cases, ContextBatch,
    ::testing::Values(
        BatchCase{"AllSucceed",
                  Array({Array({"count", 1}), Array({"echo", 2}), Array({"count", RubyNil::Value()})}),
                  std::nullopt, 2},
        BatchCase{"Empty", Array({}), std::nullopt, 0},
        BatchCase{"FailedEntriesAreListedInOrder",
                  Array({Array({"refuse", 1}), Array({"count", 2}), Array({"nope", 3}), Array({"boom", 4})}),
                  OkEnvelope(Array({Failed("refuse", "bad_request", "The name is taken."),
                                    Failed("nope", "unknown_topic", "There is no topic nope."),
                                    Failed("boom", "internal", "disk on fire")})),
                  1},
        BatchCase{"EntryOfOneElement", Array({Array({"count", 1}), Array({"a"})}),
                  ErrorEnvelope("bad_request", "Batch entry 1 is no [topic, payload] pair."), 0},
        BatchCase{"EntryOfThreeElements", Array({Array({"count", 1, 2})}),
                  ErrorEnvelope("bad_request", "Batch entry 0 is no [topic, payload] pair."), 0},
        BatchCase{"EntryThatIsNoArray", Array({Array({"count", 1}), 5}),
                  ErrorEnvelope("bad_request", "Expected an Array, found an Integer."), 0},
        BatchCase{"TopicThatIsNoText", Array({Array({"count", 1}), Array({5, 1})}),
                  ErrorEnvelope("bad_request", "Expected a String, found an Integer."), 0},
        BatchCase{"BatchInsideABatch", Array({Array({"count", 1}), Array({"batch", Array({})})}),
                  ErrorEnvelope("bad_request", "A batch cannot hold a batch."), 0},
        BatchCase{"RequestThatIsNoArray", Hash({{"a", 1}}),
                  ErrorEnvelope("bad_request", "Expected an Array, found a Hash."), 0},
        BatchCase{"NilRequest", RubyNil::Value(),
                  ErrorEnvelope("bad_request", "Expected an Array, found nil."), 0}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

// Entries count as calls of their own topics, with their errors and durations but with no bytes.
// The bytes are counted once, for the batch, so that the sums do not count them twice.
TEST_F(BridgeContextTest, BatchCountsItsEntriesAndItself) {
    const RubyRef request =
        Array({Array({"slow", 1}), Array({"refuse", 2}), Array({"nope", 3}), Array({"slow", 4})});
    const std::vector<std::uint8_t> bytes = Dump(request);
    Reply reply = CallRaw("batch", bytes);
    ASSERT_GT(reply.result, 0);

    const TopicCounters* slow = CountersOf("slow");
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->Calls(), 2);
    EXPECT_EQ(slow->BytesIn(), 0);
    EXPECT_EQ(slow->BytesOut(), 0);
    EXPECT_EQ(slow->Errors(), 0);
    EXPECT_EQ(slow->LongestCall(), 1999ns);
    ASSERT_NE(CountersOf("refuse"), nullptr);
    EXPECT_EQ(CountersOf("refuse")->Errors(), 1);
    EXPECT_EQ(CountersOf("nope"), nullptr);

    const TopicCounters* batch = CountersOf("batch");
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->Calls(), 1);
    EXPECT_EQ(batch->BytesIn(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(batch->BytesOut(), reply.result);
    EXPECT_EQ(batch->Errors(), 0);  // the batch itself answered ok
    // Only "slow" moves the clock, and it runs twice, so the batch took 3998 ns in all while the
    // longest single "slow" call stays at 1999 ns.
    EXPECT_EQ(batch->LongestCall(), 2 * 1999ns);
}

TEST_F(BridgeContextTest, DrainRunsTheStepsInOrderAndDeliversTheEventsAsPairs) {
    std::vector<std::string> ran;
    context_.EveryFrame([&](BridgeContext& context) {
        ran.push_back("first");
        context.Events().Post("ui.input", Hash({{"frame", context.Frame()}}));
    });
    // A step that throws must not keep the later steps or the queued events from their turn. The
    // log names it by its position counted from 0, hence "frame step 1" for the second one.
    context_.EveryFrame([&](BridgeContext&) -> void {
        ran.push_back("second");
        throw std::logic_error("no glyphs");
    });
    context_.EveryFrame([&](BridgeContext& context) {
        ran.push_back("third");
        // A step added while the steps run also runs in this drain.
        if (ran.size() == 3) {
            context.EveryFrame([&](BridgeContext&) { ran.push_back("added"); });
        }
    });
    // Posted before the drain, so it comes ahead of what the steps post while the drain runs.
    // Events keep the order in which they were posted.
    Call("post", "hello");

    Reply reply = Drain(42);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third", "added"}));
    EXPECT_EQ(context_.Frame(), 42);
    ASSERT_GT(reply.result, 0);
    // The payload holds 42 because the frame number is set before the steps run.
    EXPECT_EQ(reply.value, Array({Array({"posted", "hello"}), Array({"ui.input", Hash({{"frame", 42}})})}));
    EXPECT_EQ(log_->lines,
              (std::vector<std::string>{
                  "Bridge topic (frame step 1) answered internal: no glyphs\nlogic_error: no glyphs"}));
    const TopicCounters* drain = CountersOf("(drain)");
    ASSERT_NE(drain, nullptr);
    EXPECT_EQ(drain->Calls(), 1);
    EXPECT_EQ(drain->BytesIn(), 0);
    EXPECT_EQ(drain->BytesOut(), reply.result);
}

// A frame without events still runs its steps and moves the frame number, but it is not counted
// under "(drain)", since nothing was sent.
TEST_F(BridgeContextTest, DrainWithNoEventsAnswersNothingButRunsTheSteps) {
    int steps = 0;
    context_.EveryFrame([&](BridgeContext&) { ++steps; });
    EXPECT_EQ(Drain(5).result, 0);
    EXPECT_EQ(Drain(6).result, 0);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(context_.Frame(), 6);
    EXPECT_EQ(CountersOf("(drain)"), nullptr);
}

// While a drain is parked, further drains only offer the same bytes again. They run no steps and
// ignore their frame number, so a caller can retry with a larger buffer without a frame running
// twice.
TEST_F(BridgeContextTest, ParkedDrainIsTakenBeforeAnotherFrameRuns) {
    int steps = 0;
    context_.EveryFrame([&](BridgeContext&) { ++steps; });
    context_.Events().Post("a", std::string(40, 'a'));
    const std::vector<std::uint8_t> expected = Dump(Array({Array({"a", std::string(40, 'a')})}));
    const auto n = static_cast<std::int32_t>(expected.size());

    EXPECT_EQ(Drain(1, 16).result, -n);
    context_.Events().Post("b", 1);
    EXPECT_EQ(Drain(2, 16).result, -n);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(context_.Frame(), 1);
    // This drain has room and gets the events of frame 1, although it was called with 3. Event
    // "b", posted in between, is not mixed in, as the size already announced must stay true.
    Reply taken = Drain(3);
    EXPECT_EQ(taken.result, n);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + n), expected);
    EXPECT_EQ(steps, 1);

    // The next drain runs a frame again and brings what was posted meanwhile.
    Reply next = Drain(4);
    EXPECT_EQ(next.value, Array({Array({"b", 1})}));
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(context_.Frame(), 4);
}

TEST_F(BridgeContextTest, EventsChangedAfterPostingThatCannotCrossAreLostWithALogLine) {
    // `inner` is kept so that it can be changed after it is queued, which only works because the
    // queue does not freeze what the caller still holds.
    auto inner = RubyArray::Make();
    context_.Events().Post("a", 1);
    context_.Events().Post("b", Array({inner}));
    // Posting checked it; growing it afterwards makes it too deep for the drain.
    inner->Add(NestedArrays(254));
    // The events are encoded as one value, so one that is too deep takes "a" with it, though "a"
    // alone could cross. The queue is emptied all the same; otherwise the bad event would block
    // each later drain.
    EXPECT_EQ(Drain(1).result, 0);
    EXPECT_EQ(log_->lines,
              (std::vector<std::string>{"Bridge topic (drain) answered internal: 2 events were lost: The "
                                        "value nests deeper than 256 values."}));
    EXPECT_EQ(context_.Events().Count(), 0u);
    context_.Events().Post("c", 3);
    EXPECT_EQ(Drain(2).value, Array({Array({"c", 3})}));
}

// Replies of 6 MiB, handed over, parked and taken, or failing after they were written: none leaves more than
// a small sink behind. A small reply keeps its sink for the next one.
TEST_F(BridgeContextTest, ABigReplyGivesItsMemoryBackOnceTakenOrFailed) {
    const std::string big(6u << 20, 'x');
    context_.Register("big", [&big](BridgeContext&, const RubyRef&) -> RubyRef { return big; });
    // The big string comes first so that megabytes are already written when the second element
    // fails. That leaves a large, half-filled sink for the context to give back.
    context_.Register("big_then_sjis", [&big](BridgeContext&, const RubyRef&) -> RubyRef {
        return Array({big, std::make_shared<RubyString>("\x82\xa0", RubyEncoding::Other, "Shift_JIS")});
    });
    const std::size_t small = BridgeContext::MostKeptSink;

    EXPECT_GT(Call("big", RubyNil::Value(), 7u << 20).result, 0);
    EXPECT_LE(context_.HeldReplyBytes(), small);

    const std::int32_t parked = Call("big", RubyNil::Value(), 16).result;
    ASSERT_LT(parked, 0);
    // `parked` is negative, so subtracting it adds the size of the reply: for -5 the bound is
    // small + 5. The parked bytes themselves may be held until they are taken, but no more than a
    // small sink besides.
    EXPECT_LE(context_.HeldReplyBytes(), small - parked);
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(-parked));
    EXPECT_EQ(context_.TakeReply(taken), -parked);
    EXPECT_LE(context_.HeldReplyBytes(), small);

    const Reply failed = Call("big_then_sjis", RubyNil::Value());
    EXPECT_EQ(failed.value->AsHash()["error"], RubyRef("internal"));
    EXPECT_LE(context_.HeldReplyBytes(), small);

    // Drains are held to the same bound as calls: the parked events are taken by a buffer of just
    // the announced size, and their memory goes with them.
    context_.Events().Post("a", big);
    const std::int32_t drained = Drain(1, 16).result;
    ASSERT_LT(drained, 0);
    EXPECT_EQ(Drain(2, static_cast<std::size_t>(-drained)).result, -drained);
    EXPECT_LE(context_.HeldReplyBytes(), small);

    // The second reply is shorter than the first, so an unchanged figure shows that the sink was
    // kept and used again, not released and allocated anew.
    Call("echo", std::string(1000, 'y'));
    const std::size_t kept = context_.HeldReplyBytes();
    EXPECT_GE(kept, 1000u);
    Call("echo", std::string(900, 'y'));
    EXPECT_EQ(context_.HeldReplyBytes(), kept);
}

TEST_F(BridgeContextTest, CountersAreReportedEvery36000FramesInOrderOfFirstCount) {
    // Each drain takes 2500 ns, which the report prints as 2 µs, again cut off and not rounded.
    context_.EveryFrame([this](BridgeContext&) { clock_.Advance(2500ns); });
    Drain(100);
    Call("slow", 1);
    Call("refuse", RubyNil::Value());
    Call("slow", 1);
    Call("post", 9);
    const std::vector<std::uint8_t> drained = Dump(Array({Array({"posted", 9})}));
    // The period started at frame 100, so 36099 is one frame short of its end. This drain delivers
    // the posted event and is the one "(drain)" call in the report; the others have no events and
    // are not counted.
    Drain(36099);
    EXPECT_EQ(log_->lines.size(), 1u);  // only the refusal

    log_->lines.clear();
    Drain(36100);
    const std::int64_t slow_out = static_cast<std::int64_t>(Dump(OkEnvelope(1)).size());
    const std::int64_t refuse_out =
        static_cast<std::int64_t>(Dump(ErrorEnvelope("bad_request", "The name is taken.")).size());
    EXPECT_EQ(
        log_->lines,
        (std::vector<std::string>{
            "Bridge topic slow: 2 calls, " + std::to_string(2 * Dump(1).size()) + " bytes in, " +
                std::to_string(2 * slow_out) + " bytes out, longest 1 \xC2\xB5s, 0 errors.",
            "Bridge topic refuse: 1 calls, " + std::to_string(Dump(RubyNil::Value()).size()) + " bytes in, " +
                std::to_string(refuse_out) + " bytes out, longest 0 \xC2\xB5s, 1 errors.",
            "Bridge topic post: 1 calls, " + std::to_string(Dump(9).size()) +
                " bytes in, 0 bytes out, longest 0 "
                "\xC2\xB5s, 0 errors.",
            "Bridge topic (drain): 1 calls, 0 bytes in, " + std::to_string(drained.size()) +
                " bytes out, longest 2 \xC2\xB5s, 0 errors."}));
    EXPECT_TRUE(context_.Counters().empty());

    // The new period runs from 36100.
    log_->lines.clear();
    // Only "slow" is used in the new period and both drains are empty, so the report at 72100,
    // which is 36100 + 36000, has a single line.
    Call("slow", 1);
    Drain(72099);
    EXPECT_TRUE(log_->lines.empty());
    Drain(72100);
    EXPECT_EQ(log_->lines.size(), 1u);
}

// Frame numbers may fall, and a period that waited for 50000 + 36000 would then stay open far too
// long. A drain with a lower frame closes the period at once, reports its counters and starts
// again from the lower number.
TEST_F(BridgeContextTest, FrameGoingBackStartsANewPeriodThere) {
    Drain(50000);
    Call("boom", 1);
    Call("slow", 1);
    log_->lines.clear();

    // A save loaded: the frame count is back at 200.
    Drain(200);
    EXPECT_EQ(log_->lines.size(), 2u);  // the interrupted period's counters
    EXPECT_TRUE(context_.Counters().empty());
    log_->lines.clear();

    // Failures are logged again in the new period, and it ends 36000 frames after 200.
    Call("boom", 2);
    EXPECT_EQ(log_->lines.size(), 1u);
    Drain(36199);
    EXPECT_EQ(log_->lines.size(), 1u);
    Drain(36200);
    // The failure logged at the start of this period and its one counters line. "slow" is missing
    // because its call belonged to the period before.
    ASSERT_EQ(log_->lines.size(), 2u);
    EXPECT_EQ(log_->lines.back(), "Bridge topic boom: 1 calls, " + std::to_string(Dump(2).size()) +
                                      " bytes in, " +
                                      std::to_string(Dump(ErrorEnvelope("internal", "disk on fire")).size()) +
                                      " bytes out, longest 0 \xC2\xB5s, 1 errors.");
}

// The distance from the lowest to the highest number does not fit in a signed 64-bit integer, and
// neither does the highest plus 36000. Comparing frames by plain signed arithmetic would overflow
// in one place or the other.
TEST_F(BridgeContextTest, ExtremeFrameNumbersDoNotOverflowThePeriod) {
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    Drain(lowest);
    Call("slow", 1);
    Drain(highest);  // far past the period: reported
    EXPECT_EQ(log_->lines.size(), 1u);
    // Going back starts a new period but logs nothing, as no topic was counted since the last
    // report. The following drain is only one frame into that period, so the count of lines stays
    // at 1.
    Drain(highest - 1);  // back, by one frame
    Call("slow", 1);
    Drain(highest);
    EXPECT_EQ(log_->lines.size(), 1u);
}

// A request's values are read over by the next call; what outlives the call
// is a copy (the queue's payloads, Kept) or holds the document (KeepRequest).
TEST_F(BridgeContextTest, WhatOutlivesTheCallSurvivesTheNextRequests) {
    // Both forms of keeping are tried: the whole request and a value inside it. Handles stored
    // without KeepRequest could show the contents of a later request.
    RubyRef kept_whole, kept_part;
    context_.Register("keep", [&](BridgeContext& context, const RubyRef& request) {
        kept_whole = context.KeepRequest(request);
        kept_part = context.KeepRequest(request->AsArray()[1]);
        return RubyRef();
    });
    const RubyRef posted = Hash({{"name", "caf\xC3\xA9 au lait, long enough not to fit inline"},
                                 {"rows", Array({1, 2, Array({"deep"})})}});
    const RubyRef keep = Array({"kept", Array({"part", 70000})});
    Call("post", posted);
    Call("keep", keep);
    // Requests of other shapes and sizes, read into the memory of the first ones.
    for (int i = 0; i < 5; ++i) {
        // The strings grow from 0 to 400 characters, so the memory of earlier requests is reused
        // by both smaller and larger ones before the kept values are compared.
        Call("echo", Array({std::string(100 * i, 'x'), i, Hash({{"k", i}})}));
        Call("post", i);
    }
    EXPECT_EQ(kept_whole, keep);
    EXPECT_EQ(kept_part, Array({"part", 70000}));
    Reply drained = Drain(1);
    ASSERT_GT(drained.result, 0);
    EXPECT_EQ(drained.value->AsArray()[0], Array({"posted", posted}));
    // The first post and the five from the loop.
    EXPECT_EQ(drained.value->AsArray().Count(), 6u);
}

TEST_F(BridgeContextTest, ACallMadeWhileAHandlerRunsLeavesItsRequestAlone) {
    context_.Register("nested", [this](BridgeContext& context, const RubyRef& request) -> RubyRef {
        // The inner call has its own reply buffer, because buffer_ is being used by the outer
        // call. The handler returns its request only after the inner one was decoded, so an
        // overwritten request would show up in the outer answer.
        std::vector<std::uint8_t> inner_reply(256);
        const std::vector<std::uint8_t> inner = Dump(Array({"inner", std::string(64, 'y')}));
        EXPECT_GT(context.Call(Bytes("echo"), inner, inner_reply), 0);
        return request;
    });
    const RubyRef outer = Array({"outer", std::string(64, 'z'), 12345678});
    Reply reply = Call("nested", outer);
    ASSERT_GT(reply.result, 0);
    EXPECT_EQ(reply.value, OkEnvelope(outer));
}

// The ok envelope is written without being built; its bytes are those of the
// envelope built, links from the answer to its keys included.
TEST_F(BridgeContextTest, OkEnvelopeIsWrittenAsTheBuiltOne) {
    // The third value uses the envelope's own key names, "ok" and "value", inside the answer, and
    // the fourth repeats a key between two Hashes. These are where a writer that skips building
    // the envelope could encode repeats differently.
    for (const RubyRef& value :
         {RubyRef(1), RubyNil::Value(), Hash({{"value", 1}, {"ok", Hash({{"value", "ok"}})}}),
          Array({Hash({{"text", true}}), Hash({{"text", false}})})}) {
        std::vector<std::uint8_t> written;
        MarshalWriter writer;
        BridgeEnvelope::WriteOk(writer, value, written);
        EXPECT_EQ(written, Dump(BridgeEnvelope::Ok(value))) << value;
        if (value->IsNil()) {
            continue;  // answered by nothing
        }
        // The same bytes must also come out of a real call, which ties the direct writer to what
        // callers receive.
        EXPECT_EQ(CallRaw("echo", Dump(value)).result, static_cast<std::int32_t>(written.size())) << value;
        EXPECT_EQ(std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + written.size()), written);
    }
}

}  // namespace
}  // namespace qw
