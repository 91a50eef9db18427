/*
 * Answers script calls by topic and hands queued events to the scripts at each drain. Call decodes
 * the request, Answer and Run invoke the handler and turn its exceptions into error envelopes, and
 * the encoded bytes go to the caller or are parked. Drain runs the frame steps, reports the
 * counters when a period ends, then encodes the events. Calls and drains share one writer, so its
 * bytes must be handed over before it writes again or gives back memory. A failure is logged once
 * per topic and code within a counting period.
 */
#include "bridge/BridgeContext.h"

#include <stdexcept>
#include <utility>

#include "bridge/BridgeEnvelope.h"
#include "bridge/BridgeRequestException.h"
#include "bridge/marshal/MarshalWriter.h"
#include "bridge/marshal/RubyMarshal.h"
#include "runtime/FailureText.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Topic Strings kept for drains; past this many distinct topics the memory starts again.
constexpr std::size_t kMostTopicStrings = 256;

std::string_view AsChars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::chrono::nanoseconds BridgeContext::SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// log_ is set before events_, which is given the same pointer, so a missing log fails here first.
// Registering batch here also reserves that name: a later Register of it throws.
BridgeContext::BridgeContext(std::int32_t id, std::shared_ptr<IBridgeLog> log, std::int32_t eventLimit,
                             Clock clock)
    : id_(id),
      log_(log ? std::move(log) : throw std::invalid_argument("The argument log is missing.")),
      clock_(clock ? std::move(clock) : Clock(&SteadyNow)),
      events_(log_, eventLimit) {
    Register(std::string(BatchTopic),
             [](BridgeContext& context, const RubyRef& request) { return context.Batch(request); });
}

void BridgeContext::Register(const std::string& topic, BridgeHandler handler) {
    if (topic.empty()) {
        throw std::invalid_argument("The argument topic is empty.");
    }
    if (!handler) {
        throw std::invalid_argument("The argument handler is missing.");
    }
    if (handlers_.contains(topic)) {
        throw std::invalid_argument("The topic " + topic + " has a handler already.");
    }
    // All checks come before the first change, so a refused topic leaves both the map and the
    // ordered name list as they were.
    handlers_.emplace(topic, std::move(handler));
    topics_.push_back(topic);
}

void BridgeContext::EveryFrame(BridgeFrameStep step) {
    if (!step) {
        throw std::invalid_argument("The argument step is missing.");
    }
    frame_steps_.push_back(std::move(step));
}

// The pointer leads into the map and stays good while a handler registers further topics:
// rehashing does not move the map's elements, and none is removed. Null means an unknown topic.
const BridgeHandler* BridgeContext::HandlerOf(const std::string& topic) const {
    auto found = handlers_.find(topic);
    return found == handlers_.end() ? nullptr : &found->second;
}

// The measured time runs from before decoding until the reply is handed over or parked, so it
// covers the handler and both conversions.
std::int32_t BridgeContext::Call(std::span<const std::uint8_t> topicBytes,
                                 std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) {
    // A new call gives up the last call's parked reply, which TakeReply can then no longer fetch;
    // a parked drain is left alone.
    if (reply_.IsParked()) {
        log_->Write("Bridge topic " + parked_topic_ + ": its parked reply of " +
                    std::to_string(reply_.Size()) + " bytes was never taken.");
        reply_.Drop();
    }
    std::string topic = TextHelpers::ToValidUtf8(AsChars(topicBytes));
    const std::chrono::nanoseconds started = clock_();
    const BridgeHandler* handler = HandlerOf(topic);
    Answered answer = Answer(topic, handler, nullptr, request);

    std::span<const std::uint8_t> encoded;
    // An empty value leaves encoded empty, as there is nothing to answer. A result is wrapped in
    // the ok envelope while it is written; an error envelope is already complete and goes as it
    // is.
    if (answer.value) {
        try {
            encoded = answer.ok ? BridgeEnvelope::WriteOk(writer_, answer.value) : writer_.Write(*answer.value);
        } catch (const std::exception& e) {
            // A result that cannot be encoded is replaced by an internal error. Clearing ok makes
            // Failed() true, so the call counts as failed although its handler returned normally.
            answer.value = Fail(topic, BridgeEnvelope::Internal,
                                std::string("The reply cannot cross: ") + e.what(), nullptr);
            answer.ok = false;
            encoded = writer_.Write(*answer.value);
        }
    }
    // encoded points into the writer's memory, so it is handed over before GiveBackBigSink can
    // release that memory.
    const std::int32_t handed = reply_.Hand(encoded, reply);
    parked_topic_ = topic;
    // Only topics with a handler are counted, so unknown names add no entries to counters_.
    if (handler != nullptr) {
        Count(topic, static_cast<std::int64_t>(request.size()), static_cast<std::int64_t>(encoded.size()),
              clock_() - started, answer.Failed());
    }
    GiveBackBigSink();
    return handed;
}

// Call passes raw request bytes; Batch passes a payload that is already decoded, and then request
// is ignored. Empty request bytes reach the handler as nil.
BridgeContext::Answered BridgeContext::Answer(const std::string& topic, const BridgeHandler* handler,
                                              const RubyRef* decoded, std::span<const std::uint8_t> request) {
    if (handler == nullptr) {
        const std::string text = "There is no topic " + topic + ".";
        LogFailure(topic, BridgeEnvelope::UnknownTopic, text, nullptr);
        return {BridgeEnvelope::Error(BridgeEnvelope::UnknownTopic, text)};
    }
    if (decoded != nullptr) {
        return Run(topic, *handler, *decoded);
    }
    RubyRef value;
    if (request.empty()) {
        value = RubyNil::Value();
    } else {
        try {
            // The request's values live until the next call reads over them.
            value = calls_running_ == 0 ? reader_.Read(request) : RubyMarshal::Read(request);
        } catch (const RubyValueException& e) {
            return {Fail(topic, BridgeEnvelope::BadRequest, e.what(), nullptr)};
        }
    }
    // Raised while the handler runs, so a call made by that handler sees 1 rather than 0 and
    // decodes into a separate document, not over the request in use. Run turns the handler's
    // exceptions into error answers, so the count comes down after a failure too.
    ++calls_running_;
    Answered answered = Run(topic, *handler, value);
    --calls_running_;
    return answered;
}

// The two request exceptions are answered bad_request and logged with their text alone. Anything
// else is answered internal, and its longer description goes to the log only, not into the
// envelope.
BridgeContext::Answered BridgeContext::Run(const std::string& topic, const BridgeHandler& handler,
                                           const RubyRef& request) {
    RubyRef result;
    try {
        result = handler(*this, request);
    } catch (const RubyValueException& e) {
        return {Fail(topic, BridgeEnvelope::BadRequest, e.what(), nullptr)};
    } catch (const BridgeRequestException& e) {
        return {Fail(topic, BridgeEnvelope::BadRequest, e.what(), nullptr)};
    } catch (const std::exception& e) {
        const std::string description = FailureText::Of(e);
        return {Fail(topic, BridgeEnvelope::Internal, e.what(), &description)};
    } catch (...) {
        const std::string description = FailureText::OfCurrent();
        return {Fail(topic, BridgeEnvelope::Internal, "An unknown failure.", &description)};
    }
    if (!result || result->IsNil()) {
        return {};
    }
    return {std::move(result), true};
}

RubyRef BridgeContext::Fail(const std::string& topic, std::string_view code, const std::string& text,
                            const std::string* description) {
    LogFailure(topic, code, text, description);
    return BridgeEnvelope::Error(code, text);
}

// The key joins topic and code: a topic failing with bad_request and later with internal is logged
// twice, but a repeat of either stays silent, even with another text, until StartPeriod clears the
// set.
void BridgeContext::LogFailure(const std::string& topic, std::string_view code, const std::string& text,
                               const std::string* description) {
    std::string key = topic;
    key += ' ';
    key += code;
    if (!logged_failures_.insert(std::move(key)).second) {
        return;
    }
    std::string line = "Bridge topic " + topic + " answered ";
    line += code;
    line += ": " + text;
    if (description != nullptr) {
        line += '\n';
        line += *description;
    }
    log_->Write(line);
}

// counter_places_ holds indexes into counters_, which stay right as the vector grows. The size is
// read before the append, so the third topic of a period gets place 2.
void BridgeContext::Count(std::string_view topic, std::int64_t bytesIn, std::int64_t bytesOut,
                          std::chrono::nanoseconds took, bool failed) {
    std::string key(topic);
    auto place = counter_places_.find(key);
    if (place == counter_places_.end()) {
        place = counter_places_.emplace(key, counters_.size()).first;
        counters_.emplace_back(std::move(key), TopicCounters());
    }
    counters_[place->second].second.Count(bytesIn, bytesOut, took, failed);
}

std::int32_t BridgeContext::TakeReply(std::span<std::uint8_t> reply) {
    return reply_.Take(reply);
}

std::int32_t BridgeContext::Drain(std::int64_t frame, std::span<std::uint8_t> buffer) {
    // A parked drain goes first: until it is taken, no step runs, frame_ stays as it is and new
    // events wait in the queue.
    if (drain_.IsParked()) {
        return drain_.Take(buffer);
    }
    const std::chrono::nanoseconds started = clock_();
    frame_ = frame;
    // The size is read again on each pass, so a step added by a running step still runs in this
    // drain. A failing step is logged under its index and the later ones still run.
    for (std::size_t i = 0; i < frame_steps_.size(); ++i) {
        try {
            frame_steps_[i](*this);
        } catch (const std::exception& e) {
            const std::string description = FailureText::Of(e);
            LogFailure("(frame step " + std::to_string(i) + ")", BridgeEnvelope::Internal, e.what(),
                       &description);
        } catch (...) {
            const std::string description = FailureText::OfCurrent();
            LogFailure("(frame step " + std::to_string(i) + ")", BridgeEnvelope::Internal,
                       "An unknown failure.", &description);
        }
    }
    // Comes before this drain is counted, so a drain that ends a period is itself counted in the
    // next one.
    LogCountersWhenDue();

    // Taken after the steps, so events they post leave with this drain. The queue is empty from
    // here on; if encoding fails, these events are gone and only their number is logged.
    std::vector<BridgeEvent> events = events_.TakeAll();
    if (events.empty()) {
        return 0;
    }
    std::span<const std::uint8_t> encoded;
    try {
        auto drained = RubyArray::Make(events.size());
        for (BridgeEvent& event : events) {
            auto pair = RubyArray::Make(2);
            pair->Add(TopicString(event.Topic));
            pair->Add(std::move(event.Payload));
            drained->Add(std::move(pair));
        }
        encoded = writer_.Write(*drained);
    } catch (const std::exception& e) {
        GiveBackBigSink();
        LogFailure(std::string(DrainCounters), BridgeEnvelope::Internal,
                   std::to_string(events.size()) + " events were lost: " + e.what(), nullptr);
        return 0;
    }
    Count(DrainCounters, 0, static_cast<std::int64_t>(encoded.size()), clock_() - started, false);
    const std::int32_t handed = drain_.Hand(encoded, buffer);
    GiveBackBigSink();
    return handed;
}

void BridgeContext::GiveBackBigSink() noexcept {
    writer_.GiveBackMemory(MostKeptSink);
}

// The reference points into the map and ends when a later call clears it, so use it before asking
// for another topic. The 257th distinct topic empties the map and becomes its first new entry.
const RubyRef& BridgeContext::TopicString(const std::string& topic) {
    auto found = topic_strings_.find(topic);
    if (found != topic_strings_.end()) {
        return found->second;
    }
    if (topic_strings_.size() >= kMostTopicStrings) {
        topic_strings_.clear();
    }
    return topic_strings_.emplace(topic, RubyString::Utf8(topic)).first->second;
}

// The first drain only marks the start. With a start at frame 100, frame 36099 is too early and
// frame 36100 reports. A drop from 5000 to 200 reports at once and restarts at 200.
void BridgeContext::LogCountersWhenDue() {
    if (!counters_since_) {
        counters_since_ = frame_;
        return;
    }
    // A loaded save puts the frame count back: the period so far ends there
    // and a new one begins at that frame.
    const bool went_back = frame_ < *counters_since_;
    // Going back is ruled out first, so the unsigned difference is the true distance, where a
    // signed subtraction could overflow.
    if (!went_back && static_cast<std::uint64_t>(frame_) - static_cast<std::uint64_t>(*counters_since_) <
                          static_cast<std::uint64_t>(CountersEveryFrames)) {
        return;
    }
    for (const auto& [topic, counters] : counters_) {
        log_->Write(counters.Describe(topic));
    }
    StartPeriod();
}

// counters_ and counter_places_ must be cleared together, or old places would index past the
// emptied vector. Clearing logged_failures_ lets a lasting failure be logged again in the new
// period.
void BridgeContext::StartPeriod() {
    counters_.clear();
    counter_places_.clear();
    logged_failures_.clear();
    counters_since_ = frame_;
    ++period_;
}

// Runs the pairs in order and answers with the failures only; the results of successful entries
// are dropped, and without a failure there is no answer at all. The failures travel as an ordinary
// result, so batch itself counts as succeeded: three entries of which the second fails give an ok
// envelope around an Array of one report.
RubyRef BridgeContext::Batch(const RubyRef& request) {
    const RubyArray& entries = request->As<RubyArray>("an Array");
    std::vector<std::string> topics;
    topics.reserve(entries.Count());
    // Every entry is checked before the first handler runs, so a malformed last entry refuses the
    // whole batch with nothing done.
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        const RubyArray& entry = entries[i]->As<RubyArray>("an Array");
        if (entry.Count() != 2) {
            throw BridgeRequestException("Batch entry " + std::to_string(i) +
                                         " is no [topic, payload] pair.");
        }
        std::string topic = entry[0]->AsText();
        if (topic == BatchTopic) {
            throw BridgeRequestException("A batch cannot hold a batch.");
        }
        topics.push_back(std::move(topic));
    }

    std::shared_ptr<RubyArray> failed;
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        const std::string& topic = topics[i];
        const std::chrono::nanoseconds started = clock_();
        const BridgeHandler* handler = HandlerOf(topic);
        const RubyRef& payload = entries[i]->AsArray()[1];
        const Answered answer = Answer(topic, handler, &payload, {});
        const bool entry_failed = answer.Failed();
        if (handler != nullptr) {
            // The byte counts are 0 because the call that carried the batch counts the bytes of
            // the whole document.
            Count(topic, 0, 0, clock_() - started, entry_failed);
        }
        if (entry_failed) {
            const RubyHash& envelope = answer.value->AsHash();
            auto report = RubyHash::Make(3);
            report->Set("topic", topic);
            report->Set("error", envelope["error"]);
            report->Set("text", envelope["text"]);
            if (!failed) {
                failed = RubyArray::Make();
            }
            failed->Add(std::move(report));
        }
    }
    if (!failed) {
        return RubyRef();
    }
    return failed;
}

}  // namespace qw
