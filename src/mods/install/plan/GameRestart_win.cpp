#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "mods/install/plan/GameRestart.h"
#include "runtime/windows/SystemMessage.h"
#include "runtime/windows/Wide.h"

namespace qw {

namespace {

// The order of two variable names; Windows ignores their case.
int CompareNames(std::wstring_view one, std::wstring_view other) {
    const int order = CompareStringOrdinal(one.data(), static_cast<int>(one.size()), other.data(),
                                           static_cast<int>(other.size()), TRUE);
    return order - CSTR_EQUAL;
}

// The name of one "name=value" entry; a hidden entry ("=C:=C:\...") keeps its leading "=" in the name.
std::wstring_view NameOf(std::wstring_view entry) {
    const std::size_t equals = entry.find(L'=', 1);
    return entry.substr(0, equals == std::wstring_view::npos ? entry.size() : equals);
}

// A copy of this process's environment block with `variable` set to `value`, or left out for none. The
// entries keep their order; the new one goes where the system's sorted order puts it.
std::wstring EnvironmentWith(std::wstring_view variable, const std::optional<std::wstring>& value) {
    std::vector<std::wstring_view> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (block != nullptr) {
        for (const wchar_t* at = block; *at != L'\0';) {
            const std::wstring_view entry(at);
            if (CompareNames(NameOf(entry), variable) != 0) {
                entries.push_back(entry);
            }
            at += entry.size() + 1;
        }
    }
    std::wstring out;
    bool placed = !value;
    const auto place = [&] {
        out.append(variable).append(1, L'=').append(*value).append(1, L'\0');
        placed = true;
    };
    for (const std::wstring_view entry : entries) {
        if (!placed && entry.front() != L'=' && CompareNames(NameOf(entry), variable) > 0) {
            place();
        }
        out.append(entry).append(1, L'\0');
    }
    if (!placed) {
        place();
    }
    if (block != nullptr) {
        FreeEnvironmentStringsW(block);
    }
    if (out.empty()) {
        out.append(1, L'\0');
    }
    out.append(1, L'\0');
    return out;
}

}  // namespace

std::optional<std::uint32_t> GameRestart::Launch(const std::string& game_exe, const std::string& options,
                                                 const std::optional<std::string>& action) {
    const std::wstring exe = Wide(game_exe);
    std::wstring command = L"\"" + exe + L"\"";
    if (!options.empty()) {
        command += L" " + Wide(options);
    }
    const std::size_t slash = exe.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash + 1);
    std::optional<std::wstring> value;
    if (action) {
        value = Wide(*action);
    }
    std::wstring environment = EnvironmentWith(Wide(ActionVariable), value);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        const DWORD code = GetLastError();
        throw StartFailure(SystemMessage(code));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<std::uint32_t>(process.dwProcessId);
}

}  // namespace qw
