#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qw {

// The game's pad buttons; each value is the button's bit index in UiButtons.
// Script thread only.
enum class UiButton : int32_t {
    Confirm = 0,
    Cancel = 1,
    Up = 2,
    Down = 3,
    Left = 4,
    Right = 5,
    L = 6,
    R = 7,
};

// The pad buttons of one frame as the game's input module reports them: bits 0-7 went down this
// frame, bits 8-15 the game's key repeat fired, bits 16-23 held.
struct UiButtons {
    static constexpr int Count = 8;

    int32_t bits = 0;

    bool Triggered(UiButton b) const { return Bit(static_cast<int>(b)); }
    bool Repeated(UiButton b) const { return Bit(static_cast<int>(b) + 8); }
    bool Pressed(UiButton b) const { return Bit(static_cast<int>(b) + 16); }
    // Any single bit, 0 to 31; places outside that range are never set.
    bool Bit(int place) const {
        return place >= 0 && place < 32 && ((static_cast<uint32_t>(bits) >> place) & 1u) != 0;
    }

    std::string ToString() const { return std::to_string(bits); }
    bool operator==(const UiButtons&) const = default;
};

}  // namespace qw

template <>
struct std::hash<qw::UiButtons> {
    std::size_t operator()(const qw::UiButtons& b) const noexcept { return std::hash<int32_t>{}(b.bits); }
};
