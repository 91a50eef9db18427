/*
 * Reads a machine-wide registry value and the running program's path through Win32.
 */
#include <windows.h>

#include <vector>

#include "host/GameExe.h"
#include "runtime/TextHelpers.h"

namespace qw {

bool GameExe::SmartAppControlOn() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(PolicyKey),
                     reinterpret_cast<LPCWSTR>(PolicyValue), DwordOnly, nullptr, &value, &size);
    // A value that is missing or cannot be read counts as off; a number read that differs from
    // SmartAppControlOff counts as on.
    return status == ERROR_SUCCESS && value != SmartAppControlOff;
}

std::optional<std::string> GameExe::ProgramPath() {
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path too long for the buffer is cut and reported with the buffer's size, so that length is
    // refused too.
    if (length == 0 || length >= buffer.size()) {
        return std::nullopt;
    }
    return TextHelpers::Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
}

}  // namespace qw
