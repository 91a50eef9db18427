#include <windows.h>

#include <filesystem>

#include "bridge/wiring/Exports.h"
#include "host/windows/GameWindow.h"
#include "host/windows/NativeMethods.h"
#include "runtime/Log.h"
#include "runtime/ModFolder.h"

namespace qw {

void Exports::StartLog() {
    ModFolder::SetGameRoot(CurrentFolder());
    if (std::optional<std::string> file =
            NativeMethods::FileOfModuleContaining(reinterpret_cast<const void*>(&Exports::Start))) {
        std::filesystem::path path(std::u8string(file->begin(), file->end()));
        std::u8string folder = path.parent_path().u8string();
        ModFolder::SetRoot(std::string(folder.begin(), folder.end()));
    }
    WriteFirstLines();
    if (std::optional<std::string> wine = NativeMethods::WineVersion()) {
        Log::Write("the game runs under wine " + *wine);
    }
}

// Whether the window of this game is hooked; tried again on every call until it is.
bool Exports::HookGameWindow() {
    return GameWindow::Hook();
}

std::string Exports::CurrentFolder() {
    std::u8string folder = std::filesystem::current_path().u8string();
    return std::string(folder.begin(), folder.end());
}

}  // namespace qw
