#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "input/IInputSource.h"
#include "input/WindowCaptures.h"

namespace qw {

// The input source of the Windows and Wine game: polls Win32 for the pointer, keys and mouse
// settings, and takes the key presses and wheel turns the game window's procedure captured. Built
// on every platform; where there is no Win32 it answers as a game without a window does.
class WindowsInput : public IInputSource {
public:
    static constexpr int32_t Held = 0x8000;      // key-down bit of GetAsyncKeyState
    static constexpr int SwapButtonMetric = 23;  // SM_SWAPBUTTON
    static constexpr std::wstring_view AssignKey = L"Software\\Enterbrain\\RGSS3";
    static constexpr std::wstring_view AssignValue = L"ButtonAssign";
    static constexpr uint32_t BinaryOnly = 8;  // RRF_RT_REG_BINARY
    static constexpr int32_t AssignBufferBytes = 50;
    // While no game window is found, the search runs again at most this often.
    static constexpr int64_t SearchGapMs = 250;

    // `captures` null: the process-wide ones (WindowCaptures::Current) at each use. `clock_ms` empty:
    // a monotonic clock in milliseconds.
    explicit WindowsInput(IWindowCaptures* captures = nullptr, std::function<int64_t()> clock_ms = {});

    bool GameInFront() override;
    std::optional<ClientPointer> Pointer() override;
    bool KeyDown(int32_t code) override;
    bool ButtonsSwapped() override;
    int32_t TakeWheel() override;
    void TakeKeyPresses(KeySet& into) override;
    std::optional<std::vector<uint8_t>> ButtonAssign() override;

    // The game window's handle (an HWND), searching first while none is known; null when none.
    void* Window();

    // The Win32 call itself: the key's state with Held set while it is down; 0 without Win32.
    static int16_t GetAsyncKeyState(int32_t code);
    // The raw "ButtonAssign" registry value of the current user: its bytes when it is binary, or
    // none. A value too long for the usual buffer is still read whole, so its size can be told.
    static std::optional<std::vector<uint8_t>> ReadButtonAssign();

private:
    IWindowCaptures* Captures() const { return captures_ ? captures_ : WindowCaptures::Current(); }
    int64_t NowMs() const;

    IWindowCaptures* captures_;
    std::function<int64_t()> clock_ms_;
    void* window_ = nullptr;
    std::optional<int64_t> searched_at_;
};

}  // namespace qw
