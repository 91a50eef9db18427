/*
 * Holds messages and status events mixed in one list until TakeAll empties it. latest_ points at
 * the waiting event of each status topic, so a newer post can replace it; messages_ counts only
 * the others and is held to the limit. List nodes move between events_ and spare_ rather than
 * being freed.
 */
#include "bridge/BridgeEventQueue.h"

#include <stdexcept>
#include <utility>

namespace qw {

BridgeEventQueue::BridgeEventQueue(std::shared_ptr<IBridgeLog> log, std::int32_t limit)
    : log_(std::move(log)), limit_(limit) {
    if (!log_) {
        throw std::invalid_argument("The argument log is missing.");
    }
    if (limit_ <= 0) {
        throw std::out_of_range("The argument limit must be above 0, not " + std::to_string(limit_) + ".");
    }
}

// Events of the topic that are already queued as messages stay messages; only later posts are
// affected.
void BridgeEventQueue::Coalesce(const std::string& topic) {
    status_topics_.insert(topic);
}

void BridgeEventQueue::Post(std::string topic, RubyRef payload) {
    if (!payload) {
        throw std::invalid_argument("The argument payload is missing.");
    }
    if (std::optional<std::string> refusal = payload->FindRefusal(DrainNesting)) {
        throw std::invalid_argument("The event " + topic + ": " + *refusal);
    }
    // The payload may hold parts of a request, which end with the call.
    payload = payload.Kept();
    if (!status_topics_.contains(topic)) {
        // Appended first, then trimmed: with a limit of 3, the fourth message drops the first and
        // three remain.
        Append(std::move(topic), std::move(payload), false);
        ++messages_;
        if (messages_ > limit_) {
            DropOldestMessage();
        }
        return;
    }
    auto latest = latest_.find(topic);
    if (latest != latest_.end()) {
        Recycle(latest->second);
        latest->second = Append(std::move(topic), std::move(payload), true);
    } else {
        // The key is copied first because Append moves topic away.
        std::string key = topic;
        Events::iterator at = Append(std::move(topic), std::move(payload), true);
        latest_.emplace(std::move(key), at);
    }
}

std::vector<BridgeEvent> BridgeEventQueue::TakeAll() {
    std::vector<BridgeEvent> taken;
    taken.reserve(events_.size());
    for (Queued& queued : events_) {
        taken.push_back(std::move(queued.event));
    }
    spare_.splice(spare_.end(), events_);
    // These iterators now point at nodes in spare_; one left here would make the next post of its
    // topic recycle a node that is no longer queued.
    latest_.clear();
    messages_ = 0;
    overflow_logged_ = false;
    return taken;
}

BridgeEventQueue::Events::iterator BridgeEventQueue::Append(std::string&& topic, RubyRef&& payload,
                                                            bool status) {
    if (spare_.empty()) {
        events_.emplace_back();
    } else {
        events_.splice(events_.end(), spare_, spare_.begin());
    }
    Events::iterator at = std::prev(events_.end());
    // A reused node still carries its old contents, so all three fields are set.
    at->event.Topic = std::move(topic);
    at->event.Payload = std::move(payload);
    at->status = status;
    return at;
}

void BridgeEventQueue::Recycle(Events::iterator at) {
    // Released now, since the node may wait in spare_ for long and would keep the payload alive.
    at->event.Payload = RubyRef();
    spare_.splice(spare_.end(), events_, at);
}

void BridgeEventQueue::DropOldestMessage() {
    // Only status events can stand before the oldest message, at most one
    // per status topic.
    Events::iterator oldest = events_.begin();
    // With a limit of 2 and the queue S, M1, M2, M3, the status event S is passed over and M1 is
    // dropped.
    while (oldest != events_.end() && oldest->status) {
        ++oldest;
    }
    if (oldest == events_.end()) {
        return;
    }
    std::string topic = std::move(oldest->event.Topic);
    Recycle(oldest);
    --messages_;
    ++dropped_;
    if (!overflow_logged_) {
        overflow_logged_ = true;
        log_->Write("The bridge's event queue passed " + std::to_string(limit_) +
                    " events; it drops the oldest ones, first " + topic + ", until the scripts drain it.");
    }
}

}  // namespace qw
