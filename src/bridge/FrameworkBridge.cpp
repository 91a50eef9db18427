#include "bridge/FrameworkBridge.h"

#include <memory>

#include "BuildInfo.h"
#include "bridge/BridgeExports.h"
#include "bridge/BridgeHost.h"
#include "bridge/ExportFaults.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "input/WindowsInput.h"
#include "options/OptionsTopics.h"
#include "options/TextTopics.h"
#include "runtime/FailureText.h"
#include "runtime/Log.h"
#include "runtime/Platforms.h"
#include "runtime/ScriptLog.h"
#include "topics/ClipboardTopics.h"
#include "topics/GameExeTopics.h"
#include "topics/IniTopics.h"
#include "topics/MemoryTopics.h"
#include "topics/WindowTopics.h"
#include "ui/EditModel.h"
#include "ui/UiHost.h"
#include "ui/text/UiText.h"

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

// The one place that names every subsystem. Each row registers its topics
// (and models and per-frame steps) in this order; a row joins when its topics
// are built, at its place in the order, and the handshake lists the topics of
// the rows present:
//    1 log          "log.write", "log.flush"
//    2 ini          "ini.read", "ini.write"
//    3 clipboard    "clipboard.get", "clipboard.set"
//    4 text         "text.match", "text.find"
//    5 window       "window.keep_running"
//    6 memory       "memory.read", "memory.check"
//    7 game exe     "game_exe.large_address"
//    8 mods         the sixteen "mods." topics, the status topic "mods.installing", five per-frame steps
//    9 themes       "ui.theme.preset", "ui.theme.color", "ui.theme.names", "ui.theme.pick",
//                   "ui.theme.resolve", "ui.theme.look", "ui.theme.game"
//   10 ui host      "ui.tick"
//   11 input source ScriptInput on the Android player, else WindowsInput
//   12 input model  model "input"
//   13 options      "options.groups", "keys.names", "keys.bindable", "keys.judge", "keys.leave_field"
//   14 layout       "ui.layout.register", "ui.layout.rect", "ui.layout.reset"
//   15 text         a per-frame step, then "ui.glyphs", "ui.text.cut", "ui.text.wrap", "ui.text.spans",
//                   "ui.text.log", "ui.text.runs"
//   16 layout model model "layout"
//   17 typed text   the ScriptInput of row 11, else a new TypedText
//   18 edit         "ui.edit.open", "ui.edit.close", "ui.edit.set", "ui.edit.view", "ui.edit.type",
//                   model "edit"
//   19 tree         "ui.tree.layout", "ui.tree.reset", model "tree"
//   20 wheels       "ui.wheel.define", "ui.wheel.close", "ui.wheel.places"
//   21 markers      "ui.marker.place", "ui.marker.arrow"
//   22 pictures     "ui.picture.scale"
//   23 notices      model "notices", "notices.toast", "notices.stack", "notices.drop",
//                   "notices.drop_group", "notices.clock"
void FrameworkBridge::RegisterTopics(BridgeContext& context) {
    RegisterLogTopics(context);          // 1
    RegisterIniTopics(context);          // 2
    ClipboardTopics::Register(context);  // 3
    RegisterTextTopics(context);         // 4
    WindowTopics::Register(context);     // 5
    MemoryTopics::Register(context);     // 6
    GameExeTopics::Register(context);    // 7
    RegisterModsTopics(context);         // 8

    // 10: the ui host; the context keeps it, and through it every ui model added.
    const std::shared_ptr<UiHost> host = UiHost::Make(&context);
    // 11: the scripts report input on the Android player; elsewhere Win32 is polled. The script
    // source is also the player's typed text (row 17).
    std::shared_ptr<ScriptInput> script_input;
    std::shared_ptr<IInputSource> source;
    if (Platforms::Current() == GamePlatform::JoiPlay) {
        script_input = std::make_shared<ScriptInput>();
        source = script_input;
    } else {
        source = std::make_shared<WindowsInput>();
    }
    // 12: the input model "input".
    const std::shared_ptr<InputModel> input = std::make_shared<InputModel>(host.get(), source);
    host->Add(input);
    // 13: option groups and key names; "keys.judge" asks for the assignment at each call.
    OptionsTopics::Register(context, [input]() -> const ButtonAssignment& { return input->Assignment(); });
    // 15: the fonts with the glyph widths the scripts teach, their per-frame glyph request and the
    // text topics; the editor (row 18) and the tree (row 19) measure with them.
    const std::shared_ptr<UiText> text = UiText::Make(host.get());
    // 17: typed text from the scripts on the Android player, else from the game window's keyboard.
    const std::shared_ptr<ITypedText> keyboard =
        script_input ? std::shared_ptr<ITypedText>(script_input) : std::make_shared<TypedText>();
    // 18: the edit box, the model "edit".
    host->Add(EditModel::Make(host.get(), text, keyboard, input));
}

// Row 1: "log.write", "log.flush".
void FrameworkBridge::RegisterLogTopics(BridgeContext& context) {
    context.Register(ScriptLog::WriteTopic, [](BridgeContext&, const RubyRef& request) {
        ScriptLog::Write(*request);
        return RubyRef();
    });
    context.Register(ScriptLog::FlushTopic, [](BridgeContext&, const RubyRef& request) {
        ScriptLog::Flush(*request);
        return RubyRef();
    });
}

// Row 2: "ini.read", "ini.write".
void FrameworkBridge::RegisterIniTopics(BridgeContext& context) {
    IniTopics::Register(context);
}

// Row 4: "text.match", "text.find".
void FrameworkBridge::RegisterTextTopics(BridgeContext& context) {
    TextTopics::Register(context);
}

// Row 8: the mod topics. Their registration (ModsTopics::Register) is called
// here once the mod topics exist; until then this row registers nothing.
void FrameworkBridge::RegisterModsTopics(BridgeContext&) {}

}  // namespace qw
