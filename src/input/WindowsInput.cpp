#include "input/WindowsInput.h"

#include <chrono>

#include "host/GameWindow.h"

namespace qw {

WindowsInput::WindowsInput(IWindowCaptures* captures, std::function<int64_t()> clock_ms)
    : captures_(captures), clock_ms_(std::move(clock_ms)) {}

int64_t WindowsInput::NowMs() const {
    if (clock_ms_) {
        return clock_ms_();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void* WindowsInput::Window() {
    if (window_ != nullptr) {
        return window_;
    }
    // Every query of every tick asks for the window; while the game has none (or it is not
    // created yet) the search over all top-level windows runs only a few times a second.
    const int64_t now = NowMs();
    if (searched_at_ && now - *searched_at_ < SearchGapMs && now >= *searched_at_) {
        return nullptr;
    }
    searched_at_ = now;
    if (IWindowCaptures* captures = Captures()) {
        window_ = captures->FindGameWindow();
    }
    return window_;
}

int32_t WindowsInput::TakeWheel() {
    IWindowCaptures* captures = Captures();
    return captures ? captures->TakeWheel() : 0;
}

void WindowsInput::TakeKeyPresses(KeySet& into) {
    if (IWindowCaptures* captures = Captures()) {
        captures->TakeKeyPresses(into);
    } else {
        into.fill(0);
    }
}

bool WindowsInput::GameInFront() {
    return GameWindow::InFront(Window());
}

std::optional<ClientPointer> WindowsInput::Pointer() {
    return GameWindow::PointerIn(Window());
}

bool WindowsInput::KeyDown(int32_t code) {
    return GameWindow::KeyDown(code);
}

bool WindowsInput::ButtonsSwapped() {
    return GameWindow::ButtonsSwapped();
}

std::optional<std::vector<uint8_t>> WindowsInput::ButtonAssign() {
    return GameWindow::ReadButtonAssign();
}

}  // namespace qw
