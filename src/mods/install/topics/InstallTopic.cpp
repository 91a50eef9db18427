// ModsTopics' install side, in a file of its own: the handler of "mods.install" and the per-frame
// step PostInstall that tells the install job's progress.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mods/install/package/ModInstall.h"
#include "mods/install/topics/ModsTopics.h"
#include "runtime/Log.h"

namespace qw {

namespace {

// The texts of the Array under `name`; none when it is absent or nil.
std::vector<std::string> TextsOf(const RubyHash& request, std::string_view name) {
    std::vector<std::string> texts;
    const RubyRef& value = request[name];
    if (value && !value->IsNil()) {
        const RubyArray& items = value->As<RubyArray>("an Array");
        texts.reserve(items.Count());
        for (const RubyRef& item : items) {
            texts.push_back(item->AsText());
        }
    }
    return texts;
}

}  // namespace

RubyRef ModsTopics::Install(const RubyHash& request) {
    // Every value is read before anything is looked up or started, so a value of the wrong kind changes
    // nothing.
    std::vector<std::string> ids;
    std::set<std::string> named;
    for (std::string& id : TextsOf(request, "ids")) {
        if (named.insert(id).second) {
            ids.push_back(std::move(id));
        }
    }
    std::map<std::string, std::optional<std::string>> versions;
    const RubyRef wanted = Part(request, "versions");
    for (const auto& [key, value] : wanted->As<RubyHash>("a Hash")) {
        versions[key->AsText()] = value->IsNil() ? std::nullopt : std::optional<std::string>(value->AsText());
    }
    const std::vector<std::string> running = TextsOf(request, "running");

    std::optional<std::string> refusal;
    std::vector<BrowsedMod> offers;
    offers.reserve(ids.size());
    for (const std::string& id : ids) {
        const auto version = versions.find(id);
        std::optional<BrowsedMod> offer =
            OfferOf(id, version == versions.end() ? std::nullopt : version->second);
        if (!offer) {
            const auto elsewhere = ElsewhereOf(id);
            refusal = elsewhere ? elsewhere->name + " is not available on this platform."
                                : id + " is not available right now. Try again in a minute.";
            break;
        }
        offers.push_back(std::move(*offer));
    }
    if (!refusal) {
        refusal = install_.Start(std::move(offers), game_, running);
    }
    if (refusal) {
        std::string shown;
        for (const std::string& id : ids) {
            shown += (shown.empty() ? "" : ", ") + id;
        }
        Log::Write("did not install " + shown + ": " + *refusal);
    }
    auto reply = RubyHash::Make(2);
    reply->Add(RubyString::Utf8("started"), RubyBool::Of(!refusal));
    reply->Add(RubyString::Utf8("refused"), TextValue(refusal));
    return reply;
}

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
