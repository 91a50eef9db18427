/*
 * Looks up the game's folder on the calling thread, then starts the job. The job captures its own
 * copy, since the caller's string may be gone when it runs.
 */
#include "topics/GameExeTopics.h"

#include "host/GameExe.h"
#include "runtime/ModFolder.h"
#include "runtime/Threads.h"

namespace qw {

void GameExeTopics::Register(BridgeContext& context) {
    context.Register(LargeAddressTopic,
                     [](BridgeContext&, const RubyRef&) { return LargeAddress(ModFolder::GameRoot()); });
}

RubyRef GameExeTopics::LargeAddress(const std::string& gameFolder) {
    Threads::TryStart(GameExe::ThreadName, [gameFolder] { GameExe::AtBoot(gameFolder); });
    return RubyRef();
}

}  // namespace qw
