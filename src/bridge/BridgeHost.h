#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "bridge/ParkedReply.h"

namespace qw {

// The bridge's one host: it opens contexts with the version handshake, of which
// one lives at a time, and forwards calls, reply hand-overs and drains to them.
// Results follow the bridge's convention (see BridgeContext). Script thread only.
class BridgeHost {
public:
    // The only bridge version spoken.
    static constexpr std::int32_t Version = 1;
    // The most message events a context's queue keeps.
    static constexpr std::int32_t EventLimit = 1024;

    // The routine that fills a new context with the library's topics.
    using Setup = std::function<void(BridgeContext& context)>;

    // A missing log or setup fails with std::invalid_argument. The clock is
    // handed to every context; without one they use the steady clock.
    BridgeHost(std::string build, std::shared_ptr<IBridgeLog> log, Setup setup,
               BridgeContext::Clock clock = {});
    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    // The handshake: opens a new context and closes every other.
    std::int32_t Open(std::int32_t version, std::span<std::uint8_t> reply);
    std::int32_t Call(std::int32_t context, std::span<const std::uint8_t> topic,
                      std::span<const std::uint8_t> request, std::span<std::uint8_t> reply);
    // The context's parked call reply; 0 for an unknown context or nothing parked.
    std::int32_t TakeReply(std::int32_t context, std::span<std::uint8_t> reply);
    // 0 for an unknown context.
    std::int32_t Drain(std::int32_t context, std::int64_t frame, std::span<std::uint8_t> buffer);

    // Drops the context whole: topics, models, queued events, parked replies.
    void Close(std::int32_t context);
    // The open context with that id, or null; an unknown id is logged once.
    BridgeContext* Find(std::int32_t context);

    IBridgeLog& Log() const noexcept { return *log_; }

private:
    std::int32_t Answer(const RubyRef& answer, std::span<std::uint8_t> reply);

    std::map<std::int32_t, std::unique_ptr<BridgeContext>> contexts_;
    ParkedReply handshake_;
    std::string build_;
    Setup setup_;
    BridgeContext::Clock clock_;
    std::unordered_set<std::int32_t> unknown_logged_;
    // The context and counting period during which unknown_logged_ was last kept;
    // a new period of the live context begins the memory anew.
    std::int32_t unknown_context_ = 0;
    std::uint64_t unknown_period_ = 0;
    std::int64_t next_id_ = 1;
    std::shared_ptr<IBridgeLog> log_;
    std::vector<std::uint8_t> encoded_;
};

}  // namespace qw
