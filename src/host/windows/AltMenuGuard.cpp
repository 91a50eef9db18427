/*
 * Remembers in one flag whether a text field was active at the last fresh Alt press, and spends it
 * on the next menu request.
 */
#include "host/windows/AltMenuGuard.h"

namespace qw {

void AltMenuGuard::SystemKeyDown(bool typing, std::uint32_t key, std::intptr_t lParam) {
    if (key == AltKey && (static_cast<std::uint32_t>(lParam) & WasDownBit) == 0) {
        pressed_while_typing_.store(typing);
    }
}

bool AltMenuGuard::SwallowsKeyMenu(bool typing, std::uint32_t character) {
    // Exchanged before the test, so the flag is cleared even when another condition already
    // decides.
    const bool pressed_while_typing = pressed_while_typing_.exchange(false);
    return typing || character == 0 || pressed_while_typing;
}

}  // namespace qw
