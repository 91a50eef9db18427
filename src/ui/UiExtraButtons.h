#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qw {

// The game's extra buttons; each value is the button's bit index in UiExtraButtons.
// Script thread only.
enum class UiExtraButton : int32_t {
    A = 0,
    X = 1,
    Y = 2,
    Z = 3,
};

// The extra buttons of one frame: bits 0-3 went down this frame, bits 8-11 held, bits 12-15 the
// game's current screen uses the button itself.
struct UiExtraButtons {
    static constexpr int Count = 4;

    int32_t bits = 0;

    bool Triggered(UiExtraButton b) const { return Bit(static_cast<int>(b)); }
    bool Pressed(UiExtraButton b) const { return Bit(static_cast<int>(b) + 8); }
    bool Asked(UiExtraButton b) const { return Bit(static_cast<int>(b) + 12); }
    // Any single bit, 0 to 31; places outside that range are never set.
    bool Bit(int place) const {
        return place >= 0 && place < 32 && ((static_cast<uint32_t>(bits) >> place) & 1u) != 0;
    }

    std::string ToString() const { return std::to_string(bits); }
    bool operator==(const UiExtraButtons&) const = default;
};

}  // namespace qw

template <>
struct std::hash<qw::UiExtraButtons> {
    std::size_t operator()(const qw::UiExtraButtons& b) const noexcept {
        return std::hash<int32_t>{}(b.bits);
    }
};
