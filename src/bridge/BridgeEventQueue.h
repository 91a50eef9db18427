#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bridge/BridgeEvent.h"
#include "bridge/IBridgeLog.h"

namespace qw {

// The events a bridge context keeps for the scripts until they drain them.
//
// Message events are all delivered in order, up to `limit` of them; past it the
// oldest message is dropped. Of a status topic (marked with Coalesce) only the
// newest event waits, where its latest post put it; status events never count
// toward the limit and are never dropped. Every payload is checked when posted,
// so a drain never meets an event that cannot be encoded.
//
// Script thread only.
class BridgeEventQueue {
public:
    // The depth at which a payload sits in a drained document: inside the
    // drained Array and its [topic, payload] pair.
    static constexpr int DrainNesting = 2;

    BridgeEventQueue(std::shared_ptr<IBridgeLog> log, std::int32_t limit);

    // Marks `topic` as a status topic; marking it again changes nothing.
    void Coalesce(const std::string& topic);

    // Queues an event. A payload that cannot cross the bridge fails with
    // std::invalid_argument "The event {topic}: {refusal}" and queues nothing.
    // What of the payload lives in a request's document is copied (Kept).
    void Post(std::string topic, RubyRef payload);

    // All queued events in queue order; the queue is left empty.
    std::vector<BridgeEvent> TakeAll();

    // Events queued, of both sorts.
    std::size_t Count() const noexcept { return events_.size(); }
    // Message events dropped since the queue was made.
    std::int64_t Dropped() const noexcept { return dropped_; }

private:
    struct Queued {
        BridgeEvent event;
        bool status = false;
    };
    using Events = std::list<Queued>;

    void DropOldestMessage();
    Events::iterator Append(std::string&& topic, RubyRef&& payload, bool status);
    void Recycle(Events::iterator at);

    Events events_;
    // Nodes of events taken or replaced, reused by later posts so a steady
    // stream of events allocates no list nodes.
    Events spare_;
    std::unordered_map<std::string, Events::iterator> latest_;
    std::unordered_set<std::string> status_topics_;
    std::shared_ptr<IBridgeLog> log_;
    std::int32_t limit_;
    std::int64_t messages_ = 0;
    bool overflow_logged_ = false;
    std::int64_t dropped_ = 0;
};

}  // namespace qw
