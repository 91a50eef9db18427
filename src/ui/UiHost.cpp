/*
 * Spreads one "ui.tick" request over the ui models. Models join through Add, and each tick looks
 * them up by the names in the request. Tick works in two passes, first reading and checking every
 * pair, then storing the buttons and calling the models, so a refused request ticks no model and
 * changes no buttons.
 */
#include "ui/UiHost.h"

#include <optional>
#include <stdexcept>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

std::shared_ptr<UiHost> UiHost::Make(BridgeContext* context) {
    if (context == nullptr) {
        throw std::invalid_argument("context: missing");
    }
    std::shared_ptr<UiHost> host(new UiHost(context));
    // The handler holds a shared pointer to the host, which is what keeps it alive; the host holds
    // only a plain pointer back, so the two do not own each other.
    context->Register(std::string(TickTopic), [host](BridgeContext&, const RubyRef& request) -> RubyRef {
        host->Tick(request);
        return nullptr;
    });
    return host;
}

void UiHost::Add(std::shared_ptr<IUiModel> model) {
    if (!model) {
        throw std::invalid_argument("model: missing");
    }
    const std::string_view name = model->Name();
    if (models_.contains(name)) {
        throw std::invalid_argument("A ui model named " + std::string(name) + " was added already.");
    }
    models_.emplace(std::string(name), std::move(model));
}

IUiModel* UiHost::Find(std::string_view name) const {
    auto found = models_.find(name);
    return found == models_.end() ? nullptr : found->second.get();
}

void UiHost::Post(std::string_view topic, RubyRef payload) {
    context_->Events().Post(std::string(topic), std::move(payload));
}

IBridgeLog& UiHost::Log() const {
    return context_->Log();
}

int64_t UiHost::Now() const {
    return context_->Frame();
}

void UiHost::Tick(const RubyRef& request) {
    const RubyHash& pairs = request->As<RubyHash>("a Hash");
    std::optional<int32_t> buttons;
    std::optional<int32_t> extra_buttons;
    // Clears what a request that threw halfway through reading may have left behind.
    listed_.clear();
    for (const auto& [key, value] : pairs) {
        const std::string name = key->AsText();
        if (name == ButtonsKey) {
            buttons = value->AsInt();
        } else if (name == ExtraButtonsKey) {
            extra_buttons = value->AsInt();
        } else if (IUiModel* model = Find(name)) {
            // The list points at the values inside the request's Hash, so it is good only while
            // `request` lives.
            listed_.emplace_back(model, &value);
        } else {
            throw BridgeRequestException("No ui model is named " + name + ".");
        }
    }
    // A request without the key leaves the buttons of the earlier tick in place.
    if (buttons) {
        buttons_.bits = *buttons;
    }
    if (extra_buttons) {
        extra_buttons_.bits = *extra_buttons;
    }
    // A model's tick may not reach the host again, but take the list out so a nested call could
    // not disturb the walk over it.
    std::vector<std::pair<IUiModel*, const RubyRef*>> listed;
    listed.swap(listed_);
    for (const auto& [model, value] : listed) {
        model->Tick(*value);
    }
    // Emptied and swapped back so that the next tick reuses the allocated room.
    listed.clear();
    listed_.swap(listed);
}

}  // namespace qw
