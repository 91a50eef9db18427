#include <windows.h>

#include <system_error>
#include <vector>

#include "host/GameExe.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

std::wstring Wide(const std::string& path) {
    const std::u16string units = TextHelpers::Utf8ToUtf16(path);
    return std::wstring(units.begin(), units.end());
}

[[noreturn]] void Fail(DWORD error, const std::string& what) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

}  // namespace

bool GameExe::SmartAppControlOn() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(PolicyKey),
                     reinterpret_cast<LPCWSTR>(PolicyValue), DwordOnly, nullptr, &value, &size);
    return status == ERROR_SUCCESS && value != SmartAppControlOff;
}

std::optional<std::string> GameExe::ProgramPath() {
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) {
        return std::nullopt;
    }
    return TextHelpers::Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
}

void GameExe::Rename(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists. A running program may be renamed.
    if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        Fail(GetLastError(), "cannot rename " + from + " to " + to);
    }
}

void GameExe::WriteNew(const std::string& path, std::string_view bytes) {
    const std::wstring wide = Wide(path);
    HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(GetLastError(), "cannot create " + path);
    }
    DWORD error = ERROR_SUCCESS;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD piece = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!WriteFile(file, data, piece, &put, nullptr)) {
            error = GetLastError();
            break;
        }
        data += put;
        left -= put;
    }
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file)) {
        error = GetLastError();
    }
    if (!CloseHandle(file) && error == ERROR_SUCCESS) {
        error = GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileW(wide.c_str());
        Fail(error, "cannot write " + path);
    }
}

}  // namespace qw
