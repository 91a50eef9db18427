#include "input/WindowsInput.h"

// Without Win32 there is no game window to be in front, no pointer over it, no key state and no
// registry: the source answers as for a game whose window cannot be found.

namespace qw {

bool WindowsInput::GameInFront() {
    Window();
    return false;
}

std::optional<ClientPointer> WindowsInput::Pointer() {
    return std::nullopt;
}

bool WindowsInput::KeyDown(int32_t code) {
    return (GetAsyncKeyState(code) & Held) != 0;
}

bool WindowsInput::ButtonsSwapped() {
    return false;
}

int16_t WindowsInput::GetAsyncKeyState(int32_t) {
    return 0;
}

std::optional<std::vector<uint8_t>> WindowsInput::ReadButtonAssign() {
    return std::nullopt;
}

}  // namespace qw
