#include <windows.h>

#include <vector>

#include "mods/local/FolderGuard.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

std::wstring Wide(std::string_view text) {
    std::u16string units = TextHelpers::Utf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view text) {
    return TextHelpers::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

// The final path of an existing entry with every link on the way followed, or none.
std::optional<std::wstring> FinalPathOf(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    if (size >= final.size()) {
        final.resize(size + 1);
        size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    CloseHandle(handle);
    if (size == 0 || size >= final.size()) {
        return std::nullopt;
    }
    final.resize(size);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        final = L"\\\\" + final.substr(8);
    } else if (final.rfind(L"\\\\?\\", 0) == 0) {
        final = final.substr(4);
    }
    return final;
}

// Whether the parent's listing shows an entry at `path` (a link whose target is gone still shows).
bool Listed(const std::wstring& path) {
    if (path.find_first_of(L"*?") != std::wstring::npos) {
        return false;
    }
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return true;
}

}  // namespace

bool FolderGuard::IsSeparator(char c) {
    return c == '\\' || c == '/';
}

char FolderGuard::Separator() {
    return '\\';
}

std::optional<std::string> FolderGuard::Followed(const std::string& full) {
    std::wstring current = Wide(full);
    std::vector<std::wstring> rest;
    while (true) {
        DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            auto led = FinalPathOf(current);
            if (!led) {
                // A link that cannot be followed is refused; a plain entry on a file system that gives
                // no final paths is where it is written.
                if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                    return std::nullopt;
                }
                led = current;
            }
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
                if (led->empty() || led->back() != L'\\') {
                    *led += L'\\';
                }
                *led += *it;
            }
            return Narrow(*led);
        }
        if (Listed(current)) {
            return std::nullopt;
        }
        size_t cut = current.find_last_of(L"\\/");
        // Stop at the root ("C:\", "\\server\share") or a bare name.
        if (cut == std::wstring::npos || cut + 1 >= current.size() || cut <= 2) {
            return full;
        }
        rest.push_back(current.substr(cut + 1));
        current.resize(cut);
    }
}

}  // namespace qw
