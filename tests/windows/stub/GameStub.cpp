// A stand-in for Game.exe that the restart tests start: it writes its command line, its working folder
// and its environment, one "name=value" a line in UTF-8, to environment.txt in its working folder
// (through a temporary file moved over it, so a reader never sees half of it), and ends.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text, int length) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    std::wstring text = L"command=";
    text += GetCommandLineW();
    text += L"\n";
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, folder);
    text += L"folder=" + std::wstring(folder, length) + L"\n";
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* at = block; *at != L'\0'; at += lstrlenW(at) + 1) {
        text += at;
        text += L"\n";
    }
    FreeEnvironmentStringsW(block);
    const std::string bytes = Utf8(text.data(), static_cast<int>(text.size()));
    const HANDLE file = CreateFileW(L"environment.txt.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileExW(L"environment.txt.tmp", L"environment.txt", MOVEFILE_REPLACE_EXISTING)) {
        return 1;
    }
    return 0;
}
