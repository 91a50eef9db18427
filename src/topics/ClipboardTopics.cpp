/*
 * Passes clipboard requests straight to Clipboard and keeps nothing between them. Each set looks
 * the game window up anew, so the owner is the window found at that moment, not at registration.
 */
#include "topics/ClipboardTopics.h"

#include "host/GameWindow.h"
#include "runtime/Clipboard.h"

namespace qw {

void ClipboardTopics::Register(BridgeContext& context) {
    context.Register(GetTopic, [](BridgeContext&, const RubyRef&) { return Get(); });
    context.Register(SetTopic, [](BridgeContext&, const RubyRef& request) { return Set(*request); });
}

RubyRef ClipboardTopics::Get() {
    return RubyString::Utf8(Clipboard::GetText().value_or(""));
}

RubyRef ClipboardTopics::Set(const RubyValue& request) {
    const std::string text = request.AsText();
    return RubyBool::Of(Clipboard::SetText(GameWindow::Find(), text));
}

}  // namespace qw
