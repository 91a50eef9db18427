/*
 * Prepares the game window before registering the topic, so that no request reaches KeepRunning
 * ahead of it, then hands each request's flag on.
 */
#include "topics/WindowTopics.h"

#include "host/GameWindow.h"

namespace qw {

void WindowTopics::Register(BridgeContext& context) {
    GameWindow::Prepare();
    context.Register(KeepRunningTopic,
                     [](BridgeContext&, const RubyRef& request) { return KeepRunning(*request); });
}

RubyRef WindowTopics::KeepRunning(const RubyValue& request) {
    return RubyBool::Of(GameWindow::KeepRunning(request.AsBool()));
}

}  // namespace qw
