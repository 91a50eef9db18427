/*
 * Backs AndroidTls with the POSIX loader and environment calls.
 */
#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

#include "runtime/AndroidTls.h"

namespace qw {

void AndroidTls::Load(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_GLOBAL
    // offers the symbols to libraries loaded afterwards. The handle is not kept, so the library
    // stays loaded.
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error("Could not load " + path + ": " +
                                 (reason != nullptr ? reason : "unknown reason"));
    }
}

std::optional<std::string> AndroidTls::GetEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

int AndroidTls::SetEnv(const std::string& name, const std::string& value, bool overwrite) {
    return setenv(name.c_str(), value.c_str(), overwrite ? 1 : 0);
}

}  // namespace qw
