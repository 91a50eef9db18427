/*
 * Puts the library's procedure in front of the game window's own and keeps what it sees. Hook
 * swaps the two once; from then on LibraryProcedure hands each message to Capture, which feeds the
 * key, wheel, text and Alt-menu state, and then sends it to the former procedure unless Capture
 * swallowed it. The window's thread fills the captures, and the script thread empties them through
 * the IWindowCaptures methods.
 */
#include "host/windows/WindowHook.h"

#include <windows.h>

#include <cstdio>

#include "host/windows/GameWindowFinder.h"
#include "host/windows/Keyboard.h"
#include "runtime/Log.h"
#include "runtime/windows/NativeMethods.h"

namespace qw {

namespace {

// The library's procedure for the game's window. Nothing it does may break the window: a failure
// is counted and the message still reaches the game's own procedure.
LRESULT CALLBACK LibraryProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    WindowHook& game = WindowHook::Process();
    // Capture may change this copy, and the copy is what gets passed on, so its change reaches the
    // game.
    std::uintptr_t passed = wParam;
    bool swallowed = false;
    try {
        // An exception leaving this noexcept procedure would end the process. When one is caught,
        // `swallowed` is still false and the message goes on.
        swallowed = game.Capture(message, passed, lParam);
    } catch (...) {
        if (WindowHook::FailureNote note = WindowHook::NoteFailures()) {
            note("the game window's procedure");
        }
    }
    if (swallowed) {
        return 0;
    }
    WNDPROC previous = reinterpret_cast<WNDPROC>(game.PreviousProcedure());
    if (previous == nullptr) {
        return ::DefWindowProcW(window, message, static_cast<WPARAM>(passed), lParam);
    }
    return ::CallWindowProcW(previous, window, message, static_cast<WPARAM>(passed), lParam);
}

}  // namespace

std::atomic<WindowHook::FailureNote> WindowHook::failure_note_{nullptr};

WindowHook& WindowHook::Process() {
    static WindowHook& game = []() -> WindowHook& {
        // Never destroyed, because the window keeps calling the procedure until the process ends.
        WindowHook& made = *new WindowHook;
        WindowCaptures::Install(&made);
        return made;
    }();
    return game;
}

bool WindowHook::Hook() {
    WindowHook& game = Process();
    // Hooking a second time would store LibraryProcedure as its own predecessor, and each message
    // would then call it without end.
    if (game.hooked_.load(std::memory_order_acquire) != nullptr) {
        return true;
    }
    HWND window = static_cast<HWND>(GameWindowFinder::Find());
    if (window == nullptr) {
        Log::Write("game window: none of this game found, so it stays unhooked");
        return false;
    }
    // A message that arrives while the procedures are swapped already finds where to go on.
    game.previous_procedure_.store(reinterpret_cast<void*>(::GetWindowLongPtrW(window, ProcedureIndex)),
                                   std::memory_order_release);
    ::SetLastError(0);
    const LONG_PTR previous =
        ::SetWindowLongPtrW(window, ProcedureIndex, reinterpret_cast<LONG_PTR>(&LibraryProcedure));
    if (previous == 0) {
        const DWORD code = ::GetLastError();
        Log::Write("game window: could not be hooked, Windows error " + std::to_string(code));
        return false;
    }
    // The swap returns the procedure it really replaced, which may differ from the one read before
    // it.
    game.previous_procedure_.store(reinterpret_cast<void*>(previous), std::memory_order_release);
    // Stored last, so a thread that sees the window as hooked also sees its former procedure.
    game.hooked_.store(window, std::memory_order_release);
    Log::Write("game window: hooked, the procedure before is in " +
               ModuleOf(reinterpret_cast<const void*>(previous)));
    return true;
}

bool WindowHook::KeepRunning(bool on) {
    WindowHook& game = Process();
    HWND window = static_cast<HWND>(game.hooked_.load(std::memory_order_acquire));
    if (window == nullptr) {
        Log::Write("game window: the game cannot keep running in the background, its window is not hooked");
        return false;
    }
    // Without a change no message is posted and nothing is logged.
    if (on == game.keep_running_.load(std::memory_order_acquire)) {
        return on;
    }
    // Stored before the message below is posted, so Capture already sees the new setting when it
    // arrives. After switching off, the game is told 1 only if its window is in front.
    game.keep_running_.store(on, std::memory_order_release);
    Log::Write(on ? "game window: the game keeps running in the background"
                  : "game window: the game pauses in the background again");
    // Switching on wakes a paused game at once; switching off tells the game its real state.
    const WPARAM active = on || ::GetForegroundWindow() == window ? 1 : 0;
    ::PostMessageW(window, ActivateApp, active, 0);
    return on;
}

std::string WindowHook::ModuleOf(const void* procedure) {
    if (std::optional<std::string> file = NativeMethods::FileOfModuleContaining(procedure)) {
        // Keeps what follows the last slash of either kind: "C:\Game\a.dll" gives "a.dll", and a
        // name without a slash stays whole.
        const std::size_t cut = file->find_last_of("\\/");
        return cut == std::string::npos ? *file : file->substr(cut + 1);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(procedure)));
    return "no module (0x" + std::string(text) + ")";
}

bool WindowHook::Capture(unsigned message, std::uintptr_t& wParam, std::intptr_t lParam) {
    const bool typing = Keyboard::Active();
    if (message == KeyDown || message == SystemKeyDown) {
        // Noted whether or not a field is active. Repeats of a held key count as presses too,
        // since the was-down bit is not looked at.
        key_presses_.Note(static_cast<std::uint8_t>(wParam & 0xFF));
    }
    if (message == SystemKeyDown) {
        // Handed over as the key goes down, because the menu command that Alt causes comes later
        // and is judged by what was remembered here.
        alt_menu_.SystemKeyDown(typing, static_cast<std::uint32_t>(wParam), lParam);
    }
    if (message == MouseWheelTurned) {
        // The delta is the signed high word: 0xFF88 becomes -120, one notch back, where an
        // unsigned reading would give 65416.
        wheel_.Turn(static_cast<std::int16_t>(static_cast<std::uint16_t>((wParam >> 16) & 0xFFFF)));
    }
    if (message == ActivateApp) {
        // The game always believes it is active.
        if (keep_running_.load(std::memory_order_acquire)) {
            wParam = 1;
        }
    } else if (message == SystemCommand && (wParam & 0xFFF0) == KeyMenu) {
        // For this command lParam carries the menu character, or 0 for Alt alone. The call also
        // spends the remembered Alt press, so it must be made just once for each command.
        if (alt_menu_.SwallowsKeyMenu(typing, static_cast<std::uint32_t>(lParam))) {
            return true;
        }
    } else if (typing) {
        if (message == Character) {
            Keyboard::TakeCharacter(static_cast<char16_t>(wParam & 0xFFFF));
        } else if (message == KeyDown || message == SystemKeyDown) {
            // Bits 16 to 23 of lParam are the scan code: 0x001E0001 gives 0x1E.
            Keyboard::TakeKey(static_cast<std::uint32_t>(wParam),
                              static_cast<std::uint32_t>((lParam >> 16) & 0xFF));
        }
    }
    return false;
}

void* WindowHook::FindGameWindow() {
    // Before the hook is in place the window is searched for at each call, so the input source can
    // work with an unhooked window.
    if (void* window = hooked_.load(std::memory_order_acquire)) {
        return window;
    }
    return GameWindowFinder::Find();
}

void WindowHook::TakeKeyPresses(KeySet& into) {
    key_presses_.Take(into);
}

std::int32_t WindowHook::TakeWheel() {
    return wheel_.Take();
}

}  // namespace qw
