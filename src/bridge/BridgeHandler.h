#pragma once

#include <functional>

#include "bridge/marshal/RubyValue.h"

namespace qw {

class BridgeContext;

// The handler of one topic: takes the context and the decoded request (nil for
// an empty request) and gives the answer, or an empty handle or nil for none.
// A request it refuses fails with BridgeRequestException or RubyValueException.
// Handlers run on the script thread.
using BridgeHandler = std::function<RubyRef(BridgeContext& context, const RubyRef& request)>;

// A per-frame step of a context, run at every drain.
using BridgeFrameStep = std::function<void(BridgeContext& context)>;

}  // namespace qw
