#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/ClientPointer.h"
#include "runtime/KeySet.h"

namespace qw {

class RubyHash;

// Where the input model reads raw input from: Win32 polling on Windows and Wine, the scripts'
// device report on the Android player.
// Script thread only.
class IInputSource {
public:
    virtual ~IInputSource() = default;

    // Takes this tick's request of the input model (its whole Hash). Sources that poll ignore it.
    virtual void Read(const RubyHash& input) { (void)input; }
    // The game window is the foreground window.
    virtual bool GameInFront() = 0;
    // The pointer in the client area, or none.
    virtual std::optional<ClientPointer> Pointer() = 0;
    // A virtual key (1 and 2 are the left and right mouse buttons) is down now.
    virtual bool KeyDown(int32_t code) = 0;
    // The system swaps the mouse buttons.
    virtual bool ButtonsSwapped() = 0;
    // Wheel notches since the last take; the source then holds none.
    virtual int32_t TakeWheel() = 0;
    // Fills `into` with the keys that went down since the last take and forgets them.
    virtual void TakeKeyPresses(KeySet& into) { into.fill(0); }
    // The game engine's raw key settings, or none.
    virtual std::optional<std::vector<uint8_t>> ButtonAssign() { return std::nullopt; }
};

}  // namespace qw
