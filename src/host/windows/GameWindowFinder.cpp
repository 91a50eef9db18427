/*
 * Walks the top-level windows of one class and returns the first that this process owns.
 */
#include "host/windows/GameWindowFinder.h"

#include <windows.h>

namespace qw {

void* GameWindowFinder::Find() {
    const DWORD self = ::GetCurrentProcessId();
    HWND window = nullptr;
    // Passing the last window back in continues the search after it; null starts it.
    while ((window = ::FindWindowExW(nullptr, window, ClassName, nullptr)) != nullptr) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == self) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace qw
