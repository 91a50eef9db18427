/*
 * Tests the life of bridge contexts in a BridgeHost: a handshake runs the setup, opens a context
 * under a new id and closes the one before it, after which calls and drains name that id. The
 * fixture's helpers encode the request, pass a buffer of a chosen size and decode the answer,
 * keeping the raw result in last_. With that the tests follow refused and failed handshakes,
 * replies parked because the buffer was too small, and how often unknown ids are logged.
 */
#include "bridge/BridgeHost.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/RecordingLog.h"
#include "support/Values.h"

namespace qw {
namespace {

using test::Array;
using test::Bytes;
using test::Dump;
using test::ErrorEnvelope;
using test::Hash;
using test::Load;
using test::OkEnvelope;
using test::RecordingLog;

// A host whose setup registers two topics, or fails while `fail_setup_` is set.
class BridgeHostTest : public ::testing::Test {
protected:
    // The setup reads fail_setup_ anew at each handshake, so a test can switch it between opens.
    // It throws after "a" is registered, leaving a half-built context for the host to discard.
    // Topic "a" answers with its context's id, which shows who handled the call.
    BridgeHostTest()
        : host_("1.2.3", log_, [this](BridgeContext& context) {
              context.Register("a", [](BridgeContext& c, const RubyRef&) { return RubyRef(c.Id()); });
              if (fail_setup_) {
                  throw std::runtime_error("no theme");
              }
              context.Register("b", [](BridgeContext& c, const RubyRef& request) {
                  c.Events().Post("b.event", request);
                  return RubyRef();
              });
          }) {}

    // A positive result is the answer's length, a negative one the size needed by an answer that
    // did not fit, and zero means no answer. In the last two cases the helper returns an empty
    // RubyRef, which tests as false.
    RubyRef Open(std::int32_t version, std::size_t size = 4096) {
        buffer_.assign(size, 0);
        last_ = host_.Open(version, buffer_);
        return last_ > 0 ? Load(buffer_, last_) : RubyRef();
    }

    RubyRef Call(std::int32_t context, std::string_view topic, const RubyRef& request,
                 std::size_t size = 4096) {
        buffer_.assign(size, 0);
        last_ = host_.Call(context, Bytes(topic), Dump(request), buffer_);
        return last_ > 0 ? Load(buffer_, last_) : RubyRef();
    }

    RubyRef Drain(std::int32_t context, std::int64_t frame) {
        buffer_.assign(4096, 0);
        last_ = host_.Drain(context, frame, buffer_);
        return last_ > 0 ? Load(buffer_, last_) : RubyRef();
    }

    static RubyRef Hello(std::int32_t id) {
        return OkEnvelope(Hash(
            {{"bridge", 1}, {"build", "1.2.3"}, {"context", id}, {"topics", Array({"batch", "a", "b"})}}));
    }

    std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
    bool fail_setup_ = false;
    // Declared after log_, because members are built in declaration order and the host's
    // constructor is given log_.
    BridgeHost host_;
    std::vector<std::uint8_t> buffer_;
    std::int32_t last_ = 0;
};

TEST_F(BridgeHostTest, HandshakeOpensAContextWithTheSetUpTopics) {
    EXPECT_EQ(Open(1), Hello(1));
    EXPECT_EQ(log_->lines, (std::vector<std::string>{"Bridge 1 opened context 1 with 3 topics."}));
    ASSERT_NE(host_.Find(1), nullptr);
    EXPECT_EQ(Call(1, "a", RubyNil::Value()), OkEnvelope(1));
}

class HandshakeVersion : public BridgeHostTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(HandshakeVersion, OtherVersionsAreRefusedAndTheOpenContextStays) {
    Open(1);
    log_->lines.clear();
    const std::int32_t version = GetParam();
    const std::string text =
        "The scripts speak bridge version " + std::to_string(version) + ", the core version 1.";
    EXPECT_EQ(Open(version), ErrorEnvelope("bad_request", text));
    EXPECT_EQ(log_->lines, (std::vector<std::string>{"Bridge handshake refused: " + text}));
    EXPECT_EQ(Call(1, "a", RubyNil::Value()), OkEnvelope(1));
}

INSTANTIATE_TEST_SUITE_P(Versions, HandshakeVersion, ::testing::Values(0, 2, -1, 2147483647));

// The new context gets id 2, and the old id is answered as unknown. Two calls, a TakeReply and a
// Drain all name context 1, yet it is logged just once.
TEST_F(BridgeHostTest, ANewHandshakeClosesTheOldContextAndIdsAreNeverReused) {
    Open(1);
    Call(1, "b", "queued");
    log_->lines.clear();
    EXPECT_EQ(Open(1), Hello(2));
    EXPECT_EQ(log_->lines, (std::vector<std::string>{"Bridge closed context 1.",
                                                     "Bridge 1 opened context 2 with 3 topics."}));

    log_->lines.clear();
    EXPECT_EQ(Call(1, "a", RubyNil::Value()), ErrorEnvelope("bad_request", "There is no bridge context 1."));
    EXPECT_EQ(Call(1, "a", RubyNil::Value()), ErrorEnvelope("bad_request", "There is no bridge context 1."));
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(host_.TakeReply(1, buffer), 0);
    EXPECT_EQ(host_.Drain(1, 5, buffer), 0);
    EXPECT_EQ(log_->lines, (std::vector<std::string>{"Bridge context 1 is not open."}));
    // The closed context's events went with it.
    EXPECT_FALSE(Drain(2, 1));
}

// The old context is closed only once the new setup has succeeded, so a failure leaves context 1
// answering. The failed attempt used up id 2, hence the 3 in the next handshake.
TEST_F(BridgeHostTest, FailedSetupKeepsTheOpenContextAndUsesUpItsId) {
    Open(1);
    fail_setup_ = true;
    log_->lines.clear();
    EXPECT_EQ(Open(1), ErrorEnvelope("internal", "no theme"));
    EXPECT_EQ(log_->lines,
              (std::vector<std::string>{
                  "Bridge handshake failed while setting up its topics:\nruntime_error: no theme"}));
    EXPECT_EQ(Call(1, "a", RubyNil::Value()), OkEnvelope(1));
    EXPECT_EQ(host_.Find(2), nullptr);

    fail_setup_ = false;
    EXPECT_EQ(Open(1), Hello(3));
}

// An open with 16 bytes returns -n and parks the answer, and repeating it gives -n again without a
// second context. Open(2) then receives the parked greeting, although version 2 would otherwise be
// refused.
TEST_F(BridgeHostTest, ParkedHandshakeIsTakenByTheNextOpenWhateverItsVersion) {
    const auto n = static_cast<std::int32_t>(Dump(Hello(1)).size());
    EXPECT_FALSE(Open(1, 16));
    EXPECT_EQ(last_, -n);
    EXPECT_FALSE(Open(1, 16));
    EXPECT_EQ(last_, -n);
    EXPECT_EQ(Open(2), Hello(1));
    EXPECT_EQ(last_, n);
    // Only the first open made a context.
    EXPECT_EQ(Open(1), Hello(2));
}

// One byte short gives 0 instead of -n, since there is no context to park the answer in; exactly n
// bytes are enough.
TEST_F(BridgeHostTest, UnknownContextIsAnsweredWhenTheAnswerFitsAndNeverParked) {
    const RubyRef answer = ErrorEnvelope("bad_request", "There is no bridge context 5.");
    const auto n = static_cast<std::int32_t>(Dump(answer).size());
    EXPECT_FALSE(Call(5, "a", 1, n - 1));
    EXPECT_EQ(last_, 0);
    EXPECT_EQ(Call(5, "a", 1, n), answer);
    EXPECT_EQ(last_, n);
    EXPECT_EQ(log_->lines, (std::vector<std::string>{"Bridge context 5 is not open."}));

    // A live context's parked reply is not touched by it.
    Open(1);
    std::vector<std::uint8_t> tiny(4);
    ASSERT_LT(host_.Call(1, Bytes("a"), {}, tiny), 0);
    EXPECT_FALSE(Call(5, "a", 1, 4));
    std::vector<std::uint8_t> buffer(64);
    EXPECT_GT(host_.TakeReply(1, buffer), 0);
}

// The period is counted in drained frames, not in clock time. Starting from frame 0, a call at
// 35999 is still silent, while at 36000 the first call logs again and the second does not, so two
// lines result.
TEST_F(BridgeHostTest, UnknownIdsAreLoggedAgainOnceTheCountersPeriodTurns) {
    Open(1);
    Drain(1, 0);
    log_->lines.clear();
    Call(9, "a", 1);
    Call(9, "a", 1);
    Drain(1, 35999);
    Call(9, "a", 1);
    EXPECT_EQ(log_->lines, (std::vector<std::string>{"Bridge context 9 is not open."}));
    Drain(1, 36000);
    Call(9, "a", 1);
    Call(9, "a", 1);
    ASSERT_EQ(log_->lines.size(), 2u);
    EXPECT_EQ(log_->lines.back(), "Bridge context 9 is not open.");
}

// A drain is an Array of events, each an Array of topic and payload. The frame passed in is kept
// on the context.
TEST_F(BridgeHostTest, DrainGoesToTheLiveContext) {
    Open(1);
    Call(1, "b", Hash({{"x", 1}}));
    EXPECT_EQ(Drain(1, 10), Array({Array({"b.event", Hash({{"x", 1}})})}));
    EXPECT_EQ(host_.Find(1)->Frame(), 10);
}

TEST(BridgeHost, ConstructionNeedsALogAndASetup) {
    auto setup = [](BridgeContext&) {};
    EXPECT_THROW(BridgeHost("b", nullptr, setup), std::invalid_argument);
    EXPECT_THROW(BridgeHost("b", std::make_shared<RecordingLog>(), BridgeHost::Setup()),
                 std::invalid_argument);
}

}  // namespace
}  // namespace qw
