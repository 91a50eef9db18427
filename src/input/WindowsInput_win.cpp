/*
 * Answers each input query by asking Win32 at the moment of the call. GameInFront and Pointer go
 * through Window() first, so either may start a search for the game window; with no window the one
 * answers false and the other nothing. Key state, swapped buttons and the registry value need no
 * window.
 */
#include <windows.h>

#include "input/WindowsInput.h"

namespace qw {

bool WindowsInput::GameInFront() {
    void* window = Window();
    return window != nullptr && static_cast<HWND>(window) == ::GetForegroundWindow();
}

std::optional<ClientPointer> WindowsInput::Pointer() {
    HWND window = static_cast<HWND>(Window());
    if (window == nullptr) {
        return std::nullopt;
    }
    POINT point{};
    RECT client{};
    // The order matters: ScreenToClient rewrites in place the screen position that GetCursorPos
    // filled in. A pointer outside the client area still gives an answer, with coordinates that
    // are negative or past the size.
    if (!::GetCursorPos(&point) || !::ScreenToClient(window, &point) || !::GetClientRect(window, &client)) {
        return std::nullopt;
    }
    return ClientPointer{static_cast<int32_t>(point.x), static_cast<int32_t>(point.y),
                         static_cast<int32_t>(client.right - client.left),
                         static_cast<int32_t>(client.bottom - client.top)};
}

bool WindowsInput::KeyDown(int32_t code) {
    return (GetAsyncKeyState(code) & Held) != 0;
}

bool WindowsInput::ButtonsSwapped() {
    return ::GetSystemMetrics(SwapButtonMetric) != 0;
}

int16_t WindowsInput::GetAsyncKeyState(int32_t code) {
    // The leading :: reaches the Win32 function; without it this member would call itself.
    return ::GetAsyncKeyState(code);
}

std::optional<std::vector<uint8_t>> WindowsInput::ReadButtonAssign() {
    const std::wstring key(AssignKey);
    const std::wstring value(AssignValue);
    std::vector<uint8_t> bytes(AssignBufferBytes);
    DWORD size = static_cast<DWORD>(bytes.size());
    LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), BinaryOnly, nullptr,
                                    bytes.data(), &size);
    if (status == ERROR_MORE_DATA) {
        // Longer than any settings the engine writes: read it whole so that its size is reported
        // rather than taken for no settings at all.
        bytes.resize(size);
        status = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), BinaryOnly, nullptr,
                                bytes.data(), &size);
    }
    // A value that grew again between the two reads fails here as well.
    if (status != ERROR_SUCCESS || size > bytes.size()) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace qw
