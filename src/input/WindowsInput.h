#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/WindowCaptures.h"
#include "input/IInputSource.h"

namespace qw {

// The input source of the Windows and Wine game: polls Win32 for the pointer, keys and mouse
// settings through GameWindow, and takes the key presses and wheel turns the game window's procedure
// captured. Built on every platform; where there is no Win32 it answers as a game without a window
// does. Script thread only.
class WindowsInput : public IInputSource {
public:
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

private:
    IWindowCaptures* Captures() const { return captures_ ? captures_ : WindowCaptures::Current(); }
    int64_t NowMs() const;

    IWindowCaptures* captures_;
    std::function<int64_t()> clock_ms_;
    void* window_ = nullptr;
    std::optional<int64_t> searched_at_;
};

}  // namespace qw
