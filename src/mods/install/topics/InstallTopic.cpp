#include <memory>
#include <string>

#include "mods/install/package/ModInstall.h"
#include "mods/install/topics/ModsTopics.h"

namespace qw {

void ModsTopics::PostInstall(BridgeContext& context) {
    std::shared_ptr<const InstallProgress> now = install_.Progress();
    // An idle frame ends here: the job has not replaced its record since the last drain.
    if (now == told_) {
        return;
    }
    if (*now == *told_) {
        told_ = std::move(now);
        return;
    }
    if (now->round == 0) {
        return;
    }
    if (now->running) {
        auto payload = RubyHash::Make(3);
        payload->Add(RubyString::Utf8("done"), RubyRef(now->done));
        payload->Add(RubyString::Utf8("total"), RubyRef(now->total));
        payload->Add(RubyString::Utf8("mod"), TextValue(now->mod));
        context.Events().Post(std::string(InstallingTopic), std::move(payload));
    } else if (now->round != told_->round || told_->running) {
        auto installed = RubyArray::Make(now->installed->size());
        for (const std::string& folder : *now->installed) {
            installed->Add(RubyString::Utf8(folder));
        }
        auto payload = RubyHash::Make(3);
        payload->Add(RubyString::Utf8("installed"), std::move(installed));
        payload->Add(RubyString::Utf8("mod"), TextValue(now->mod));
        payload->Add(RubyString::Utf8("error"), TextValue(now->error));
        context.Events().Post(std::string(InstalledTopic), std::move(payload));
    }
    told_ = std::move(now);
}

}  // namespace qw
