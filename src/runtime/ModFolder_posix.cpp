/*
 * Finds the library's folder by asking dladdr for the file that holds this function, accepting
 * only an absolute name, then from the running program's link, and last from the current
 * directory.
 */
#include <dlfcn.h>

#include <filesystem>

#include "runtime/ModFolder.h"

namespace qw {

std::string ModFolder::BaseFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModFolder::BaseFolder), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
        return std::filesystem::path(info.dli_fname).parent_path().string();
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        return program.parent_path().string();
    }
    return std::filesystem::current_path(error).string();
}

}  // namespace qw
