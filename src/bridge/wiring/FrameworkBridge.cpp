#include "bridge/wiring/FrameworkBridge.h"

#include <memory>

#include "BuildInfo.h"
#include "bridge/BridgeExports.h"
#include "bridge/BridgeHost.h"
#include "bridge/ExportFaults.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "input/WindowsInput.h"
#include "mods/install/topics/ModsTopics.h"
#include "options/OptionsTopics.h"
#include "options/TextTopics.h"
#include "runtime/FailureText.h"
#include "runtime/Log.h"
#include "runtime/Platforms.h"
#include "topics/ClipboardTopics.h"
#include "topics/GameExeTopics.h"
#include "topics/IniTopics.h"
#include "topics/MemoryTopics.h"
#include "topics/ScriptLog.h"
#include "topics/WindowTopics.h"
#include "ui/edit/EditModel.h"
#include "ui/UiHost.h"
#include "ui/layout/LayoutModel.h"
#include "ui/markers/MarkerModel.h"
#include "ui/notices/NoticeQueue.h"
#include "ui/pictures/PictureScale.h"
#include "ui/theme/ThemeTopics.h"
#include "ui/text/UiText.h"
#include "ui/tree/ComponentTree.h"
#include "ui/wheels/WheelModel.h"

namespace qw {

const std::string& FrameworkBridge::Build() {
    static const std::string& build =
        *new std::string(std::string(QW_BUILD_TEXT).empty() ? "unknown" : QW_BUILD_TEXT);
    return build;
}

void FrameworkBridge::FileLog::Write(const std::string& line) {
    Log::Write(line);
}

void FrameworkBridge::Install() noexcept {
    try {
        BridgeExports::SetHost(
            std::make_unique<BridgeHost>(Build(), std::make_shared<FileLog>(), &RegisterTopics));
    } catch (...) {
        ExportFaults::Process().NoteCurrent("the bridge's install");
        try {
            Log::Write("the bridge could not start: " + FailureText::OfCurrent());
        } catch (...) {
        }
    }
}

// The one place that names every subsystem. Each row registers its topics (and models and per-frame
// steps) in the handshake's order; a row joins at its place when its topics are built.
void FrameworkBridge::RegisterTopics(BridgeContext& context) {
    ScriptLog::Register(context);
    IniTopics::Register(context);
    ClipboardTopics::Register(context);
    TextTopics::Register(context);
    WindowTopics::Register(context);
    MemoryTopics::Register(context);
    GameExeTopics::Register(context);
    ModsTopics::Register(context, Build());
    ThemeTopics::Register(context);

    // The ui host; the context keeps it, and through it every ui model added.
    const std::shared_ptr<UiHost> host = UiHost::Make(&context);
    // The scripts report input on the Android player, and their source is then also the player's
    // typed text; elsewhere Win32 is polled.
    const std::shared_ptr<ScriptInput> script_input =
        Platforms::Current() == GamePlatform::JoiPlay ? std::make_shared<ScriptInput>() : nullptr;
    const std::shared_ptr<IInputSource> source =
        script_input ? std::shared_ptr<IInputSource>(script_input) : std::make_shared<WindowsInput>();
    // The input model "input".
    const std::shared_ptr<InputModel> input = std::make_shared<InputModel>(host.get(), source);
    host->Add(input);
    // Option groups and key names; "keys.judge" asks for the assignment at each call.
    OptionsTopics::Register(context, [input]() -> const ButtonAssignment& { return input->Assignment(); });
    // The layout model and its topics; it joins the host after the text.
    const std::shared_ptr<LayoutModel> layout = LayoutModel::Make(host.get(), input);
    // The fonts with the glyph widths the scripts teach, their per-frame glyph request and the
    // text topics.
    const std::shared_ptr<UiText> text = UiText::Make(host.get());
    // The layout model "layout".
    host->Add(layout);
    // Typed text from the scripts on the Android player, else from the game window's keyboard.
    const std::shared_ptr<ITypedText> keyboard =
        script_input ? std::shared_ptr<ITypedText>(script_input) : std::make_shared<TypedText>();
    // The edit box, the model "edit".
    const std::shared_ptr<EditModel> edit = EditModel::Make(host.get(), text, keyboard, input);
    host->Add(edit);
    // The component tree, the model "tree".
    host->Add(ComponentTree::Make(host.get(), input, layout, text, edit));
    WheelModel::RegisterTopics(host.get(), input);
    MarkerModel::Register(context);
    PictureScale::Register(context);
    // The toasts; their game clock runs while the input model has the game in front.
    const InputModel* in_front = input.get();
    NoticeQueue::Register(*host, [in_front] { return in_front->Front(); });
}

}  // namespace qw
