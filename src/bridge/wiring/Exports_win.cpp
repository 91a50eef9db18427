/*
 * Finds the start-up's folders on Windows: the library's from the module that contains Start, the
 * game root from the current directory. The Wine line follows the first lines.
 */
#include <windows.h>

#include <filesystem>

#include "bridge/wiring/Exports.h"
#include "runtime/Log.h"
#include "runtime/ModFolder.h"
#include "runtime/windows/NativeMethods.h"

namespace qw {

void Exports::StartLog() {
    ModFolder::SetGameRoot(CurrentFolder());
    if (std::optional<std::string> file =
            NativeMethods::FileOfModuleContaining(reinterpret_cast<const void*>(&Exports::Start))) {
        // The path is built from char8_t text because Windows would read a plain std::string in
        // the ANSI code page, not as UTF-8.
        std::filesystem::path path(std::u8string(file->begin(), file->end()));
        std::u8string folder = path.parent_path().u8string();
        ModFolder::SetRoot(std::string(folder.begin(), folder.end()));
    }
    WriteFirstLines();
    if (std::optional<std::string> wine = NativeMethods::WineVersion()) {
        Log::Write("the game runs under wine " + *wine);
    }
}

std::string Exports::CurrentFolder() {
    std::u8string folder = std::filesystem::current_path().u8string();
    return std::string(folder.begin(), folder.end());
}

}  // namespace qw
