/*
 * Tests the static export functions through which a caller reaches the one installed BridgeHost
 * with raw pointers and sizes. SetHost installs or removes that host, Open must come before a Call
 * can reach a topic, and the answers land in the caller's buffer with their length returned. The
 * tests also cover null arguments, the report of noted failures on a drain, and calls from several
 * threads at once.
 */
#include "bridge/BridgeExports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "bridge/ExportFaults.h"
#include "support/RecordingLog.h"
#include "support/Values.h"

namespace qw {
namespace {

using test::RecordingLog;

// A negative size such as -5 must count as no buffer, because converting it straight to size_t
// would give a huge span.
TEST(BridgeExportsBuffer, NullPointerOrNoSizeGivesNoBytes) {
    std::uint8_t bytes[8] = {};
    struct Case {
        std::uint8_t* pointer;
        std::int32_t size;
        std::size_t expected;
    };
    const Case cases[] = {{nullptr, 8, 0}, {bytes, 0, 0}, {bytes, -5, 0}, {bytes, 8, 8}, {bytes, 1, 1}};
    for (const Case& c : cases) {
        std::span<std::uint8_t> range = BridgeExports::Buffer(c.pointer, c.size);
        EXPECT_EQ(range.size(), c.expected) << c.size;
        if (c.expected > 0) {
            EXPECT_EQ(range.data(), c.pointer);
        }
    }
}

// The host is shared by the whole process, so it is cleared on both sides of a test and none
// inherits another's contexts.
class BridgeExportsTest : public ::testing::Test {
protected:
    void SetUp() override { BridgeExports::SetHost(nullptr); }
    void TearDown() override { BridgeExports::SetHost(nullptr); }

    void Install() {
        BridgeExports::SetHost(std::make_unique<BridgeHost>("9.9", log_, [](BridgeContext&) {}));
    }

    // Shared with the host, so a test can read the lines that the host writes.
    std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(256);
};

TEST_F(BridgeExportsTest, WithoutAHostEveryBridgeExportAnswersZeroAndNoReportIsWritten) {
    ExportFaults::Process().Note("qw_call", "runtime_error: earlier");
    const std::vector<std::uint8_t> request = test::Dump(RubyNil::Value());
    EXPECT_EQ(BridgeExports::Open(1, buffer_.data(), 256), 0);
    EXPECT_EQ(BridgeExports::Call(1, "batch", request.data(), static_cast<std::int32_t>(request.size()),
                                  buffer_.data(), 256),
              0);
    EXPECT_EQ(BridgeExports::Reply(1, buffer_.data(), 256), 0);
    EXPECT_EQ(BridgeExports::Drain(1, 1, buffer_.data(), 256), 0);
    EXPECT_TRUE(log_->lines.empty());
}

// A null topic is read as an empty one, which is why the second message has nothing between
// "topic" and the period. A null request of size 0 is accepted in both calls.
TEST_F(BridgeExportsTest, CallBeforeAnyOpenAnswersTheNoContextEnvelopeAndANullTopicIsNoTopic) {
    Install();
    std::int32_t n = BridgeExports::Call(1, "log.write", nullptr, 0, buffer_.data(), 256);
    ASSERT_GT(n, 0);
    EXPECT_EQ(test::Load(buffer_, n), test::ErrorEnvelope("bad_request", "There is no bridge context 1."));

    ASSERT_GT(BridgeExports::Open(1, buffer_.data(), 256), 0);
    n = BridgeExports::Call(1, nullptr, nullptr, 0, buffer_.data(), 256);
    ASSERT_GT(n, 0);
    EXPECT_EQ(test::Load(buffer_, n), test::ErrorEnvelope("unknown_topic", "There is no topic ."));
}

// Context 7 was never opened, so the drain answers 0, yet the report is still written: it does not
// depend on a live context.
TEST_F(BridgeExportsTest, DrainReportsNotedFailuresThroughTheHostsLog) {
    Install();
    ExportFaults::Process().Note("qw_reply", "runtime_error: noted");
    EXPECT_EQ(BridgeExports::Drain(7, 1, buffer_.data(), 256), 0);
    ASSERT_FALSE(log_->lines.empty());
    // The checks leave out how many failures were caught, since the fault record is shared by the
    // process and other tests may have added to it.
    EXPECT_EQ(log_->lines[0].rfind("caught ", 0), 0u) << log_->lines[0];
    EXPECT_NE(log_->lines[0].find("the last, in qw_reply: runtime_error: noted"), std::string::npos);
}

// Zero stands for both cases: context 5 does not exist, and context 1 has no parked reply because
// its handshake fitted the buffer.
TEST_F(BridgeExportsTest, ReplyOfAnUnknownContextAnswersZero) {
    Install();
    ASSERT_GT(BridgeExports::Open(1, buffer_.data(), 256), 0);
    EXPECT_EQ(BridgeExports::Reply(5, buffer_.data(), 256), 0);
    EXPECT_EQ(BridgeExports::Reply(1, buffer_.data(), 256), 0);
}

// A mod may call from a thread of its own while the game calls from its thread: every caller gets its own
// answer, whole. Last in the file: its drains report the failures noted before, which starts the minute
// before the next report.
TEST_F(BridgeExportsTest, CallsFromSeveralThreadsAreAnsweredOneAtATime) {
    BridgeExports::SetHost(std::make_unique<BridgeHost>("9.9", log_, [](BridgeContext& context) {
        context.Register("echo", [](BridgeContext&, const RubyRef& request) { return request; });
    }));
    ASSERT_GT(BridgeExports::Open(1, buffer_.data(), 256), 0);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            std::vector<std::uint8_t> reply(4096);
            for (int round = 0; round < 500; ++round) {
                // Text length and letter depend on the thread, so a mixed-up answer cannot match:
                // thread 2 sends 120 times "c", thread 3 sends 130 times "d".
                const RubyRef sent = test::Array({t, round, std::string(100 + 10 * t, static_cast<char>('a' + t))});
                const std::vector<std::uint8_t> request = test::Dump(sent);
                const std::vector<std::uint8_t> expected = test::Dump(test::OkEnvelope(sent));
                const std::int32_t n = BridgeExports::Call(1, "echo", request.data(),
                                                           static_cast<std::int32_t>(request.size()), reply.data(),
                                                           static_cast<std::int32_t>(reply.size()));
                // The test for n <= 0 must come first, as reply.begin() + n would otherwise lie
                // before the buffer.
                if (n <= 0 || !std::equal(expected.begin(), expected.end(), reply.begin(), reply.begin() + n) ||
                    static_cast<std::size_t>(n) != expected.size()) {
                    ++wrong;
                }
                // Reuses the reply buffer, so it has to follow the comparison. It also mixes
                // drains in among the other threads' calls.
                BridgeExports::Drain(1, round, reply.data(), static_cast<std::int32_t>(reply.size()));
            }
        });
    }
    // The threads hold a reference to wrong, so they must end before it is read or goes out of
    // scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace qw
