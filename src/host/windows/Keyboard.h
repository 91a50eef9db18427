#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/TypedText.h"

namespace qw {

// Typed text for the library's text fields, gathered by the game window's procedure while a field is
// active: from character messages, or, while the game's message loop has never produced one, by
// translating key presses under the current keyboard layout. The paste key becomes the clipboard's
// text. The procedure feeds it; the script thread switches it and takes from it.
class Keyboard {
public:
    static constexpr char16_t Paste = 0x16;           // what Ctrl+V types
    static constexpr std::size_t PasteMost = 65536;   // most characters one paste inserts
    static constexpr unsigned KeepKeyboardState = 4;  // translation leaves dead keys alone

    // A library text field wants typed text; read by the procedure without the lock.
    static bool Active();
    // Switches gathering; either way what was gathered so far is dropped.
    static void SetActive(bool on);

    // A character message's UTF-16 code unit.
    static void TakeCharacter(char16_t character);
    // A key-down message: counted, and translated while no character message ever came.
    static void TakeKey(std::uint32_t virtualKey, std::uint32_t scanCode);

    // The text (UTF-8, the paste key replaced by the clipboard's text) and the count of key-down
    // messages since the last take; both are then empty. A high surrogate that ends the text waits
    // for its partner in the next take.
    static TypedText Take();
    // The clipboard's text as a field takes it: at most PasteMost code units (never half a pair),
    // without control characters.
    static std::u16string Pasted();
    // The characters a key press gives under the current keyboard layout and state, or none.
    static std::u16string Characters(std::uint32_t virtualKey, std::uint32_t scanCode);
};

}  // namespace qw
