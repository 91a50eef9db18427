#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyRef.h"
#include "ui/IUiModel.h"
#include "ui/UiButtons.h"
#include "ui/UiExtraButtons.h"

namespace qw {

class BridgeContext;
class IBridgeLog;

// The per-context registry of ui models and the receiver of the per-frame topic "ui.tick": it
// keeps the game's buttons of the latest tick where every model reads them, ticks the models the
// scripts name in the order they name them, and posts the models' events.
// Script thread only.
class UiHost {
public:
    static constexpr std::string_view TickTopic = "ui.tick";
    static constexpr std::string_view ButtonsKey = "buttons";
    static constexpr std::string_view ExtraButtonsKey = "extra_buttons";

    // Makes the host of a context and registers "ui.tick" on it; the context, which must be
    // given, keeps the host (and through it every model added) for as long as it lives.
    static std::shared_ptr<UiHost> Make(BridgeContext* context);
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    // Registers a model under its name; a name added already is refused (std::invalid_argument).
    void Add(std::shared_ptr<IUiModel> model);
    // The model of that name (exact case), or null.
    IUiModel* Find(std::string_view name) const;
    // Queues an event for the scripts on the context's event queue.
    void Post(std::string_view topic, RubyRef payload);

    BridgeContext& Context() const { return *context_; }
    IBridgeLog& Log() const;
    const UiButtons& Buttons() const { return buttons_; }
    const UiExtraButtons& ExtraButtons() const { return extra_buttons_; }
    // The context's current frame number, the frame of the latest drain.
    int64_t Now() const;

    // The handler of "ui.tick": reads the whole request first, then sets the buttons, then ticks
    // the named models in the request's order.
    void Tick(const RubyRef& request);

private:
    explicit UiHost(BridgeContext* context) : context_(context) {}

    BridgeContext* context_;
    std::map<std::string, std::shared_ptr<IUiModel>, std::less<>> models_;
    std::vector<std::pair<IUiModel*, const RubyRef*>> listed_;
    UiButtons buttons_;
    UiExtraButtons extra_buttons_;
};

}  // namespace qw
