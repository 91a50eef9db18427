#pragma once

#include <string>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// "game_exe.large_address": any request answers nil at once and starts the large-address job for the
// game's folder of the moment on its thread "game exe"; the job runs once per process and its outcome is
// one line in the day log.
class GameExeTopics {
public:
    static constexpr const char* LargeAddressTopic = "game_exe.large_address";

    // Registers "game_exe.large_address".
    static void Register(BridgeContext& context);

    // The topic's work: starts GameExe::AtBoot(gameFolder) on its thread; answers nil. When the thread
    // cannot start, the line of Threads::TryStart is all that happens.
    static RubyRef LargeAddress(const std::string& gameFolder);
};

}  // namespace qw
