#include "topics/WindowTopics.h"

namespace qw {

void WindowTopics::Register(BridgeContext& context) {
    PrepareWindow();
    context.Register(KeepRunningTopic,
                     [](BridgeContext&, const RubyRef& request) { return KeepRunning(*request); });
}

RubyRef WindowTopics::KeepRunning(const RubyValue& request) {
    return RubyBool::Of(SetKeepRunning(request.AsBool()));
}

}  // namespace qw
