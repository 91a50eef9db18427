#pragma once

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// "window.keep_running": true keeps the game running while its window is in the background, false
// lets it pause there again; the answer is what now holds, false while the window is not hooked.
// Script thread only.
class WindowTopics {
public:
    static constexpr const char* KeepRunningTopic = "window.keep_running";

    // Registers "window.keep_running". On Windows and Wine it also makes the process's game window,
    // whose captures the input source then reads.
    static void Register(BridgeContext& context);

    static RubyRef KeepRunning(const RubyValue& request);
};

}  // namespace qw
