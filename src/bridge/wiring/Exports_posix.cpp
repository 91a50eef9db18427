/*
 * Finds the start-up's folders without Win32: the dynamic linker names the library's file, the
 * process its current directory.
 */
#include <dlfcn.h>

#include <filesystem>

#include "bridge/wiring/Exports.h"
#include "runtime/ModFolder.h"

namespace qw {

void Exports::StartLog() {
    ModFolder::SetGameRoot(CurrentFolder());
    Dl_info info{};
    // A relative library path would depend on the current directory, so only an absolute one sets
    // the root.
    if (dladdr(reinterpret_cast<void*>(&Exports::Start), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
        ModFolder::SetRoot(std::filesystem::path(info.dli_fname).parent_path().string());
    }
    WriteFirstLines();
    // There is no Wine here, so no Wine line.
}

std::string Exports::CurrentFolder() {
    return std::filesystem::current_path().string();
}

}  // namespace qw
