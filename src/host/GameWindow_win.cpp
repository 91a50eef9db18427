/*
 * Answers the game-window questions on Windows. Hooking, background running and the search for the
 * window are passed to WindowHook and GameWindowFinder, while the foreground, pointer, key and
 * registry questions go to Win32 at each call. Nothing is cached here, so two calls in a row may
 * see different answers. A Win32 query that fails comes back as false or none.
 */
#include <windows.h>

#include <string>

#include "host/GameWindow.h"
#include "host/windows/GameWindowFinder.h"
#include "host/windows/WindowHook.h"

namespace qw {

namespace {

constexpr const wchar_t* AssignKey = L"Software\\Enterbrain\\RGSS3";
constexpr const wchar_t* AssignValue = L"ButtonAssign";
constexpr DWORD AssignBufferBytes = 50;

}  // namespace

void GameWindow::Prepare() {
    // Called for its effect: the first call makes the hook and installs it as the process's
    // captures.
    WindowHook::Process();
}

bool GameWindow::Hook() {
    return WindowHook::Hook();
}

bool GameWindow::KeepRunning(bool on) {
    return WindowHook::KeepRunning(on);
}

void GameWindow::NoteFailuresWith(FailureNote note) {
    WindowHook::NoteFailuresWith(note);
}

void* GameWindow::Find() {
    return GameWindowFinder::Find();
}

bool GameWindow::InFront(void* window) {
    // The null test matters because GetForegroundWindow itself may return null while the focus
    // changes, and a null `window` would then count as in front.
    return window != nullptr && static_cast<HWND>(window) == ::GetForegroundWindow();
}

std::optional<ClientPointer> GameWindow::PointerIn(void* window) {
    if (window == nullptr) {
        return std::nullopt;
    }
    POINT point{};
    RECT client{};
    HWND handle = static_cast<HWND>(window);
    // The order counts: GetCursorPos gives screen coordinates, which ScreenToClient rewrites in
    // place. A pointer outside the client area still succeeds, with negative coordinates or ones
    // beyond the size.
    if (!::GetCursorPos(&point) || !::ScreenToClient(handle, &point) || !::GetClientRect(handle, &client)) {
        return std::nullopt;
    }
    return ClientPointer{static_cast<int32_t>(point.x), static_cast<int32_t>(point.y),
                         static_cast<int32_t>(client.right - client.left),
                         static_cast<int32_t>(client.bottom - client.top)};
}

bool GameWindow::KeyDown(std::int32_t code) {
    // The top bit is the key's state now; the other bits are masked out.
    return (::GetAsyncKeyState(code) & 0x8000) != 0;
}

bool GameWindow::ButtonsSwapped() {
    return ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
}

std::optional<std::vector<std::uint8_t>> GameWindow::ReadButtonAssign() {
    std::vector<uint8_t> bytes(AssignBufferBytes);
    DWORD size = static_cast<DWORD>(bytes.size());
    LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, AssignKey, AssignValue, RRF_RT_REG_BINARY, nullptr,
                                    bytes.data(), &size);
    if (status == ERROR_MORE_DATA) {
        // Longer than any settings the engine writes: read it whole so that its size is reported
        // rather than taken for no settings at all.
        bytes.resize(size);
        status = ::RegGetValueW(HKEY_CURRENT_USER, AssignKey, AssignValue, RRF_RT_REG_BINARY, nullptr,
                                bytes.data(), &size);
    }
    // A value that grew between the two reads fails the second one too and gives none.
    if (status != ERROR_SUCCESS || size > bytes.size()) {
        return std::nullopt;
    }
    // Trims the buffer to what was read: a 20-byte value leaves 20 of the 50 bytes.
    bytes.resize(size);
    return bytes;
}

}  // namespace qw
