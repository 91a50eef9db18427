#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/BridgeEventQueue.h"
#include "bridge/BridgeHandler.h"
#include "bridge/IBridgeLog.h"
#include "bridge/ParkedReply.h"
#include "bridge/TopicCounters.h"
#include "bridge/marshal/MarshalReader.h"
#include "bridge/marshal/MarshalWriter.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// One open bridge context: its topics and their handlers, its per-frame steps,
// its event queue, its parked replies and its counters. Script thread only.
//
// Call, TakeReply and Drain fill the caller's buffer and answer n > 0 for n
// bytes written, 0 for nothing to answer, or minus n for an answer of n bytes
// that did not fit and is parked until a buffer of at least n bytes takes it.
class BridgeContext {
public:
    // The counting period in frames: ten minutes at 60 frames a second.
    static constexpr std::int64_t CountersEveryFrames = 36000;
    // The pseudo-topic under which drains are counted.
    static constexpr std::string_view DrainCounters = "(drain)";
    static constexpr std::string_view BatchTopic = "batch";
    // A reply sink that grew past this is given back once its answer is
    // handed over or has failed; a smaller one is kept for the next reply.
    static constexpr std::size_t MostKeptSink = std::size_t{4} << 20;

    // A monotonic clock; calls and drains are timed with it.
    using Clock = std::function<std::chrono::nanoseconds()>;
    static std::chrono::nanoseconds SteadyNow();

    // Registers "batch" as the first topic. Without a clock the steady clock is used.
    BridgeContext(std::int32_t id, std::shared_ptr<IBridgeLog> log, std::int32_t eventLimit,
                  Clock clock = {});
    BridgeContext(const BridgeContext&) = delete;
    BridgeContext& operator=(const BridgeContext&) = delete;

    // Adds a topic; there is no removal. An empty topic, a missing handler or a
    // topic with a handler already fail with std::invalid_argument.
    void Register(const std::string& topic, BridgeHandler handler);
    // Appends a per-frame step; steps run at every drain in the order added.
    void EveryFrame(BridgeFrameStep step);

    std::int32_t Call(std::span<const std::uint8_t> topic, std::span<const std::uint8_t> request,
                      std::span<std::uint8_t> reply);
    // Hands over the parked call reply; 0 when nothing is parked.
    std::int32_t TakeReply(std::span<std::uint8_t> reply);
    // Runs the per-frame steps and hands over every queued event as one
    // Marshal Array of [topic, payload] pairs; 0 when no event waits.
    std::int32_t Drain(std::int64_t frame, std::span<std::uint8_t> buffer);

    std::int32_t Id() const noexcept { return id_; }
    IBridgeLog& Log() const noexcept { return *log_; }
    BridgeEventQueue& Events() noexcept { return events_; }
    // The decoded request a handler is given lives until the handler returns.
    // A handle to (a part of) it that keeps the request's whole document alive
    // instead, without copying it; a value from elsewhere comes back as
    // `value.Kept()`.
    RubyRef KeepRequest(const RubyRef& value) const { return reader_.Keep(value); }
    // The frame number of the latest drain that ran, 0 before the first.
    std::int64_t Frame() const noexcept { return frame_; }
    // Topic names in registration order, "batch" first.
    const std::vector<std::string>& Topics() const noexcept { return topics_; }
    // The current period's counters by topic, in order of first count.
    const std::vector<std::pair<std::string, TopicCounters>>& Counters() const noexcept { return counters_; }
    // Counts the counting periods begun after the first; it moves whenever the
    // counters are reported and cleared, or the frame went back and a new
    // period began.
    std::uint64_t Period() const noexcept { return period_; }
    // Bytes of memory the context holds for replies between calls: its sink
    // and the answers parked in it.
    std::size_t HeldReplyBytes() const noexcept { return writer_.HeldBytes() + reply_.Size() + drain_.Size(); }

private:
    // What step 4 of a call gives: the handler's result, to be sent in an "ok"
    // envelope; an error envelope; or an empty handle for no answer.
    struct Answered {
        RubyRef value;
        bool ok = false;  // value is the handler's result

        bool Failed() const { return value && !ok; }
    };

    Answered Answer(const std::string& topic, const BridgeHandler* handler, const RubyRef* decoded,
                    std::span<const std::uint8_t> request);
    Answered Run(const std::string& topic, const BridgeHandler& handler, const RubyRef& request);
    RubyRef Fail(const std::string& topic, std::string_view code, const std::string& text,
                 const std::string* description);
    void LogFailure(const std::string& topic, std::string_view code, const std::string& text,
                    const std::string* description);
    const BridgeHandler* HandlerOf(const std::string& topic) const;
    void Count(std::string_view topic, std::int64_t bytesIn, std::int64_t bytesOut,
               std::chrono::nanoseconds took, bool failed);
    void LogCountersWhenDue();
    void StartPeriod();
    RubyRef Batch(const RubyRef& request);
    void GiveBackBigSink() noexcept;
    const RubyRef& TopicString(const std::string& topic);

    std::int32_t id_;
    std::shared_ptr<IBridgeLog> log_;
    Clock clock_;
    BridgeEventQueue events_;
    std::int64_t frame_ = 0;
    std::vector<std::string> topics_;
    std::unordered_map<std::string, BridgeHandler> handlers_;
    // A deque, so a step added while the steps run leaves the running one in place.
    std::deque<BridgeFrameStep> frame_steps_;
    std::vector<std::pair<std::string, TopicCounters>> counters_;
    std::unordered_map<std::string, std::size_t> counter_places_;
    std::unordered_set<std::string> logged_failures_;
    // Writes replies and drains into its own memory, kept for the next one.
    MarshalWriter writer_;
    // Reads every request into the same memory; a call made while a handler
    // runs reads into a document of its own.
    MarshalReader reader_;
    int calls_running_ = 0;
    ParkedReply reply_;
    ParkedReply drain_;
    std::string parked_topic_;
    std::optional<std::int64_t> counters_since_;
    std::uint64_t period_ = 0;
    // The drained topics' Strings, made once per topic.
    std::unordered_map<std::string, RubyRef> topic_strings_;
};

}  // namespace qw
