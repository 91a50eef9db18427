#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/WindowCaptures.h"
#include "host/windows/AltMenuGuard.h"
#include "host/windows/KeyPresses.h"
#include "host/windows/MouseWheel.h"

namespace qw {

// The hooked game window: its procedure is replaced once by the library's, which captures key
// presses, wheel turns and typed text, keeps the game running in the background on request and
// guards the Alt key's window menu, then passes every message on to the game's own procedure. The
// window stays hooked for the life of the process.
//
// The procedure runs on the window's thread; Hook and KeepRunning on the script thread. The
// captures guard themselves; the flags are atomic.
class WindowHook final : public IWindowCaptures {
public:
    static constexpr int ProcedureIndex = -4;             // GWL_WNDPROC
    static constexpr unsigned ActivateApp = 0x001C;       // WM_ACTIVATEAPP
    static constexpr unsigned KeyDown = 0x0100;           // WM_KEYDOWN
    static constexpr unsigned Character = 0x0102;         // WM_CHAR
    static constexpr unsigned SystemKeyDown = 0x0104;     // WM_SYSKEYDOWN
    static constexpr unsigned SystemCommand = 0x0112;     // WM_SYSCOMMAND
    static constexpr unsigned KeyMenu = 0xF100;           // SC_KEYMENU, against wParam & 0xFFF0
    static constexpr unsigned MouseWheelTurned = 0x020A;  // WM_MOUSEWHEEL

    // The process's one game window; made on first use, when it also becomes the input source's
    // captures.
    static WindowHook& Process();

    // Installs the procedure once; true when the window is hooked, now or before.
    static bool Hook();
    // Keeps the game running while its window is in the background, or stops doing so; answers `on`
    // when the window is hooked, false when it is not.
    static bool KeepRunning(bool on);
    // The file name of the module holding a procedure, or "no module (0x{address})".
    static std::string ModuleOf(const void* procedure);

    // Notes a failure caught in the procedure, inside the catch block, with its place. Set once by
    // the library's start; until then a failure is dropped and the message still goes on.
    using FailureNote = void (*)(std::string_view place) noexcept;
    static void NoteFailuresWith(FailureNote note) { failure_note_.store(note, std::memory_order_release); }
    static FailureNote NoteFailures() { return failure_note_.load(std::memory_order_acquire); }

    static MouseWheel& Wheel() { return Process().wheel_; }
    static qw::KeyPresses& KeyPresses() { return Process().key_presses_; }

    // The hooked window (an HWND), or null.
    static void* Hooked() { return Process().hooked_.load(std::memory_order_acquire); }

    // The input source's view: the hooked window, or else the one found now; the captures.
    void* FindGameWindow() override;
    void TakeKeyPresses(KeySet& into) override;
    std::int32_t TakeWheel() override;

    // What the library's procedure does before it passes a message on: the captures and the guard.
    // Answers true when the message is swallowed; may change `wParam`.
    bool Capture(unsigned message, std::uintptr_t& wParam, std::intptr_t lParam);
    // The procedure the game's window had before the hook, or null.
    void* PreviousProcedure() const { return previous_procedure_.load(std::memory_order_acquire); }

private:
    WindowHook() = default;

    static std::atomic<FailureNote> failure_note_;

    AltMenuGuard alt_menu_;
    std::atomic<void*> hooked_{nullptr};
    std::atomic<void*> previous_procedure_{nullptr};
    std::atomic<bool> keep_running_{false};
    MouseWheel wheel_;
    qw::KeyPresses key_presses_;
};

}  // namespace qw
