#pragma once

#include <atomic>
#include <cstdint>

namespace qw {

// Decides when the window menu that the Alt key opens is swallowed: Alt alone never opens it, and
// Alt with a letter opens it only when no library text field was active then or at the Alt press.
// The window's thread only (the game window's procedure).
class AltMenuGuard {
public:
    static constexpr std::uint32_t AltKey = 18;              // VK_MENU
    static constexpr std::uint32_t WasDownBit = 0x40000000;  // the key was already down

    // A system key went down; a fresh press of Alt remembers whether a field was active.
    void SystemKeyDown(bool typing, std::uint32_t key, std::intptr_t lParam);
    // Whether the window menu asked for with `character` (0 for Alt alone) is swallowed; either way
    // the memory of the Alt press is forgotten.
    bool SwallowsKeyMenu(bool typing, std::uint32_t character);

private:
    std::atomic<bool> pressed_while_typing_{false};
};

}  // namespace qw
