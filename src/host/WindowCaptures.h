#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/KeySet.h"

namespace qw {

// What the hooked game window gives the Windows input source: the window itself and the key
// presses and wheel turns its procedure captured between two ticks. The window hook implements
// this and installs it once, process-wide; until then the input source finds no window and sees
// no captures.
// Installed once; taken on the script thread while the window's thread fills the captures.
class IWindowCaptures {
public:
    virtual ~IWindowCaptures() = default;
    // This process's game window (an HWND), or null when there is none.
    virtual void* FindGameWindow() = 0;
    // The keys that went down since the last take, then forgotten.
    virtual void TakeKeyPresses(KeySet& into) = 0;
    // Whole wheel notches since the last take.
    virtual int32_t TakeWheel() = 0;
};

class WindowCaptures {
public:
    // Installs the process-wide captures; they must live for the rest of the process.
    static void Install(IWindowCaptures* captures) { Slot().store(captures, std::memory_order_release); }
    static IWindowCaptures* Current() { return Slot().load(std::memory_order_acquire); }

private:
    static std::atomic<IWindowCaptures*>& Slot() {
        static std::atomic<IWindowCaptures*> slot{nullptr};
        return slot;
    }
};

}  // namespace qw
