#pragma once

#include <string>

#include "bridge/marshal/RubyValue.h"

namespace qw {

// One queued event: the topic the scripts see and its payload.
// Made on any thread, posted to the queue and read on the script thread.
struct BridgeEvent {
    std::string Topic;
    RubyRef Payload;

    // Member by member; payloads compare as Ruby values.
    friend bool operator==(const BridgeEvent& a, const BridgeEvent& b) {
        return a.Topic == b.Topic && a.Payload == b.Payload;
    }
};

}  // namespace qw
