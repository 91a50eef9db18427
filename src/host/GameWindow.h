#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/ClientPointer.h"

namespace qw {

// What the library asks of the game's window and its Windows session: the hook, keeping the game
// running in the background, the window that owns the clipboard, and what the Windows input source
// polls. On Windows and Wine each reaches the window hook or Win32; elsewhere there is no game window
// and each answers as for a game whose window cannot be found.
//
// Script thread only, except NoteFailuresWith, which is set once at the start.
class GameWindow {
public:
    // Makes the process's window hook, whose captures the Windows input source then reads.
    static void Prepare();
    // Hooks the game's window once; true when it is hooked, now or before.
    static bool Hook();
    // Keeps the game running while its window is in the background, or stops doing so; answers `on`
    // when the window is hooked, false (and a log line) when it is not.
    static bool KeepRunning(bool on);
    // Where a failure caught in the window's procedure is noted, inside the catch block, with its
    // place.
    using FailureNote = void (*)(std::string_view place) noexcept;
    static void NoteFailuresWith(FailureNote note);

    // This process's game window (an HWND) found now, or null.
    static void* Find();
    // Whether `window` is the window in front.
    static bool InFront(void* window);
    // The pointer in `window`'s client area, or none when it cannot be read.
    static std::optional<ClientPointer> PointerIn(void* window);
    // Whether the key with the virtual-key `code` is down now.
    static bool KeyDown(std::int32_t code);
    // Whether the mouse's left and right buttons are swapped in the system's settings.
    static bool ButtonsSwapped();
    // The raw "ButtonAssign" registry value of the current user: its bytes when it is binary, or
    // none. A value too long for the usual buffer is still read whole, so its size can be told.
    static std::optional<std::vector<std::uint8_t>> ReadButtonAssign();
};

}  // namespace qw
