/*
 * Opens bridge contexts and routes each call by context number to the one it names. Open runs the
 * handshake: it builds a context, lets the setup routine fill it with topics, closes its
 * predecessors and answers with the topic list. Call, TakeReply and Drain look the number up
 * through Find and forward to the context. Handshake answers that do not fit are parked in the
 * host and collected by calling Open again, while TakeReply asks the context itself.
 */
#include "bridge/BridgeHost.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "bridge/BridgeEnvelope.h"
#include "bridge/marshal/RubyMarshal.h"
#include "runtime/FailureText.h"

namespace qw {

BridgeHost::BridgeHost(std::string build, std::shared_ptr<IBridgeLog> log, Setup setup,
                       BridgeContext::Clock clock)
    : build_(std::move(build)), setup_(std::move(setup)), clock_(std::move(clock)), log_(std::move(log)) {
    // The members are tested because the parameters have already been moved from.
    if (!log_) {
        throw std::invalid_argument("The argument log is missing.");
    }
    if (!setup_) {
        throw std::invalid_argument("The argument setup is missing.");
    }
}

// Encodes into the shared scratch buffer, cleared first so nothing of an earlier answer remains,
// then hands it over or parks it. A 300-byte answer for a 64-byte buffer gives -300.
std::int32_t BridgeHost::Answer(const RubyRef& answer, std::span<std::uint8_t> reply) {
    encoded_.clear();
    RubyMarshal::Write(answer, encoded_);
    return handshake_.Hand(encoded_, reply);
}

std::int32_t BridgeHost::Open(std::int32_t version, std::span<std::uint8_t> reply) {
    // A parked answer goes out before the version is looked at. Its context is already open, so a
    // retry with a larger buffer must not open a second one.
    if (handshake_.IsParked()) {
        return handshake_.Take(reply);
    }
    if (version != Version) {
        const std::string text =
            "The scripts speak bridge version " + std::to_string(version) + ", the core version 1.";
        log_->Write("Bridge handshake refused: " + text);
        return Answer(BridgeEnvelope::Error(BridgeEnvelope::BadRequest, text), reply);
    }
    // The counter is 64 bits wide, so it can step past the last valid id, 2147483647, without
    // overflow and be caught here.
    if (next_id_ > std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("The bridge has used up its context numbers.");
    }
    const auto id = static_cast<std::int32_t>(next_id_++);
    auto context = std::make_unique<BridgeContext>(id, log_, EventLimit, clock_);
    try {
        // Setup runs before any other context is closed, so when it throws the old context stays
        // open and the new one is dropped. The id is used up all the same.
        setup_(*context);
    } catch (const std::exception& e) {
        log_->Write("Bridge handshake failed while setting up its topics:\n" + FailureText::Of(e));
        return Answer(BridgeEnvelope::Error(BridgeEnvelope::Internal, e.what()), reply);
    } catch (...) {
        log_->Write("Bridge handshake failed while setting up its topics:\n" + FailureText::OfCurrent());
        return Answer(BridgeEnvelope::Error(BridgeEnvelope::Internal, "An unknown failure."), reply);
    }

    // The ids are copied first because Close erases from the map, which would invalidate the
    // iterator of a loop over it.
    std::vector<std::int32_t> others;
    for (const auto& [open, _] : contexts_) {
        others.push_back(open);
    }
    for (std::int32_t open : others) {
        Close(open);
    }
    const std::vector<std::string>& topics = context->Topics();
    log_->Write("Bridge 1 opened context " + std::to_string(id) + " with " + std::to_string(topics.size()) +
                " topics.");
    auto names = RubyArray::Make(topics.size());
    for (const std::string& topic : topics) {
        names->Add(topic);
    }
    auto hello = RubyHash::Make(4);
    hello->Set("bridge", Version);
    hello->Set("build", build_);
    hello->Set("context", id);
    hello->Set("topics", std::move(names));
    contexts_.emplace(id, std::move(context));
    return Answer(BridgeEnvelope::Ok(std::move(hello)), reply);
}

void BridgeHost::Close(std::int32_t context) {
    if (contexts_.erase(context) > 0) {
        log_->Write("Bridge closed context " + std::to_string(context) + ".");
    }
}

// The map keeps ownership: the pointer is good until that context is closed, which a later
// successful Open also does.
BridgeContext* BridgeHost::Find(std::int32_t context) {
    auto found = contexts_.find(context);
    if (found != contexts_.end()) {
        return found->second.get();
    }
    if (unknown_logged_.insert(context).second) {
        log_->Write("Bridge context " + std::to_string(context) + " is not open.");
    }
    return nullptr;
}

std::int32_t BridgeHost::Call(std::int32_t context, std::span<const std::uint8_t> topic,
                              std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) {
    if (BridgeContext* open = Find(context)) {
        return open->Call(topic, request, reply);
    }
    // With no context there is nowhere to park this error, so one that does not fit gives 0
    // instead of a negative length.
    encoded_.clear();
    RubyMarshal::Write(BridgeEnvelope::Error(BridgeEnvelope::BadRequest,
                                             "There is no bridge context " + std::to_string(context) + "."),
                       encoded_);
    if (encoded_.size() > reply.size()) {
        return 0;
    }
    std::memcpy(reply.data(), encoded_.data(), encoded_.size());
    return static_cast<std::int32_t>(encoded_.size());
}

std::int32_t BridgeHost::TakeReply(std::int32_t context, std::span<std::uint8_t> reply) {
    BridgeContext* open = Find(context);
    return open == nullptr ? 0 : open->TakeReply(reply);
}

std::int32_t BridgeHost::Drain(std::int32_t context, std::int64_t frame, std::span<std::uint8_t> buffer) {
    BridgeContext* open = Find(context);
    if (open == nullptr) {
        return 0;
    }
    const std::int32_t drained = open->Drain(frame, buffer);
    // Forgets the logged unknown ids when the same context has moved to another period, so a stale
    // id is logged again. The first drain of a new context only records its id and period.
    if (open->Id() == unknown_context_ && open->Period() != unknown_period_) {
        unknown_logged_.clear();
    }
    unknown_context_ = open->Id();
    unknown_period_ = open->Period();
    return drained;
}

}  // namespace qw
