/*
 * Hands the address to the Windows shell and turns a failed start into OpenFailure with the
 * system's message.
 */
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "mods/install/topics/SystemBrowser.h"
#include "runtime/windows/SystemMessage.h"
#include "runtime/windows/Wide.h"

namespace qw {

void SystemBrowser::Launch(const std::string& url) {
    // Shell starts may reach shell extensions, which want COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring address = Wide(url);
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof(start);
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    start.lpFile = address.c_str();
    start.nShow = SW_SHOWNORMAL;
    const BOOL started = ShellExecuteExW(&start);
    // Read before CoUninitialize, which may overwrite the thread's last error.
    const DWORD code = GetLastError();
    // Only a successful CoInitializeEx, S_FALSE included, may be balanced by CoUninitialize.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    if (!started) {
        throw OpenFailure(SystemMessage(code));
    }
    // The shell can succeed without giving a process handle; one it does give must be closed here.
    if (start.hProcess != nullptr) {
        CloseHandle(start.hProcess);
    }
}

}  // namespace qw
