#include <windows.h>

#include <system_error>

#include "mods/local/PatchFolder.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

std::wstring Wide(std::string_view text) {
    std::u16string units = TextHelpers::Utf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(const wchar_t* text) {
    std::u16string units;
    for (; *text != 0; ++text) {
        units.push_back(static_cast<char16_t>(*text));
    }
    return TextHelpers::Utf16ToUtf8(units);
}

bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

constexpr DWORD kHiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Calls `each(data)` for every entry directly in `folder`; false with the error code when the folder
// cannot be listed.
template <class Each>
bool ForEachEntry(const std::wstring& folder, DWORD& error, Each each) {
    std::wstring pattern = folder;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE find =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    do {
        if (!IsDots(data.cFileName)) {
            each(data);
        }
    } while (FindNextFileW(find, &data));
    error = GetLastError();
    FindClose(find);
    return error == ERROR_NO_MORE_FILES;
}

}  // namespace

std::optional<std::vector<PatchFolder::Entry>> PatchFolder::ListEntries(std::string_view folder,
                                                                        std::string& failure) {
    std::vector<Entry> entries;
    DWORD error = 0;
    bool listed = ForEachEntry(Wide(folder), error, [&](const WIN32_FIND_DATAW& data) {
        Entry entry;
        entry.name = Narrow(data.cFileName);
        entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.hidden = (data.dwFileAttributes & kHiddenOrSystem) != 0;
        entries.push_back(std::move(entry));
    });
    if (!listed) {
        failure = std::system_category().message(static_cast<int>(error));
        return std::nullopt;
    }
    return entries;
}

bool PatchFolder::IsDirectory(std::string_view path) {
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string PatchFolder::FullPath(std::string_view path) {
    std::wstring wide = Wide(path.empty() ? std::string_view(".") : path);
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return std::string(path);
    }
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    full.resize(size);
    // Keep the separator of a drive's root ("C:\"), drop any other trailing one.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();
    }
    return Narrow(full.c_str());
}

std::string PatchFolder::Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) {
        path += '\\';
    }
    path += name;
    return path;
}

bool PatchFolder::MatchesScriptPattern(std::string_view name) {
    // Name patterns ignore case here.
    return IsScript(name);
}

bool PatchFolder::ScriptBelow(std::string_view folder) {
    std::vector<std::wstring> pending{Wide(folder)};
    while (!pending.empty()) {
        std::wstring current = std::move(pending.back());
        pending.pop_back();
        bool found = false;
        DWORD error = 0;
        // A folder that cannot be read is passed over.
        ForEachEntry(current, error, [&](const WIN32_FIND_DATAW& data) {
            if (found || (data.dwFileAttributes & kHiddenOrSystem) != 0) {
                return;
            }
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                found = IsScript(Narrow(data.cFileName));
            } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                pending.push_back(current + L'\\' + data.cFileName);
            }
        });
        if (found) {
            return true;
        }
    }
    return false;
}

}  // namespace qw
