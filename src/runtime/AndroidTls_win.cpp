/*
 * Backs AndroidTls with the Windows loader and the C runtime's wide environment, converting names
 * and values from and to UTF-8.
 */
#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "runtime/AndroidTls.h"
#include "runtime/windows/Wide.h"

namespace qw {

void AndroidTls::Load(const std::string& path) {
    if (LoadLibraryW(Wide(path).c_str()) == nullptr) {
        throw std::runtime_error("Could not load " + path + ": error " + std::to_string(GetLastError()));
    }
}

std::optional<std::string> AndroidTls::GetEnv(const std::string& name) {
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return Narrow(value);
}

int AndroidTls::SetEnv(const std::string& name, const std::string& value, bool overwrite) {
    const std::wstring wide_name = Wide(name);
    // _wputenv_s has no overwrite flag, so an existing value is looked for first and keeping it
    // counts as success, as with setenv.
    if (!overwrite && _wgetenv(wide_name.c_str()) != nullptr) {
        return 0;
    }
    // An empty value removes the variable on Windows.
    return _wputenv_s(wide_name.c_str(), Wide(value).c_str()) == 0 ? 0 : -1;
}

}  // namespace qw
