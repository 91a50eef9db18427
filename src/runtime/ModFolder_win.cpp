/*
 * Takes the folder of the module that contains this very function by cutting its file name at the
 * last separator, with "." as the fallback.
 */
#include <filesystem>

#include "runtime/ModFolder.h"
#include "runtime/windows/NativeMethods.h"

namespace qw {

std::string ModFolder::BaseFolder() {
    const std::optional<std::string> file =
        NativeMethods::FileOfModuleContaining(reinterpret_cast<const void*>(&ModFolder::BaseFolder));
    if (!file) {
        return ".";
    }
    const std::size_t slash = file->find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : file->substr(0, slash);
}

}  // namespace qw
