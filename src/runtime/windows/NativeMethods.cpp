/*
 * Asks Windows which file a loaded module came from and whether Wine is running underneath. Both
 * queries turn a failed or empty answer from the system into none, and both pass their text
 * through TextHelpers so that callers get UTF-8.
 */
#include "runtime/windows/NativeMethods.h"

#include <windows.h>

#include <vector>

#include "runtime/TextHelpers.h"

namespace qw {

std::optional<std::string> NativeMethods::FileOfModuleContaining(const void* address) {
    HMODULE module = nullptr;
    // With FromAddress the second argument is read as an address, not a name. UnchangedRefCount
    // takes no reference, so no FreeLibrary is owed.
    if (!GetModuleHandleExW(FromAddress | UnchangedRefCount, static_cast<LPCWSTR>(address), &module)) {
        return std::nullopt;
    }
    std::vector<wchar_t> buffer(MaxPathLength);
    const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
        return std::nullopt;
    }
    return TextHelpers::Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
}

std::optional<std::string> NativeMethods::WineVersion() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return std::nullopt;
    }
    using GetVersion = const char*(__cdecl*)();
    // Looked up at run time because ntdll exports this function only under Wine.
    auto get =
        reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (get == nullptr) {
        return std::nullopt;
    }
    const char* version = get();
    if (version == nullptr) {
        return std::nullopt;
    }
    return TextHelpers::ToValidUtf8(version);
}

}  // namespace qw
