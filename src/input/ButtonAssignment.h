#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

// The game engine's keyboard settings (its F1 dialog): which keyboard keys produce which game
// button letter. Read from the 25-byte registry value on Windows; elsewhere the engine's own
// defaults stand.
// Script thread only.
class ButtonAssignment {
public:
    // Bytes of a valid settings value.
    static constexpr int Length = 25;
    // Leading bytes that belong to the gamepad's buttons 1 to 10.
    static constexpr int PadButtons = 10;
    // The letters, in order; letter i is the byte value 11 + i. Every other byte value is no button.
    static constexpr std::array<std::string_view, 8> Letters = {"A", "B", "C", "X", "Y", "Z", "L", "R"};
    static constexpr uint8_t FirstButton = 11;
    // The keyboard keys whose settings follow the pad bytes: entry i is byte 10 + i.
    static const std::array<std::vector<int32_t>, 15>& KeyboardKeys();
    // The engine's own settings.
    static const std::array<uint8_t, Length>& DefaultBytes();
    // The assignment of DefaultBytes.
    static const ButtonAssignment& Default();

    // The assignment of a 25-byte settings value; any other length is a caller error.
    explicit ButtonAssignment(std::span<const uint8_t> bytes);

    // The assignment of raw settings, or Default with the reason in `why` when there are none or
    // they have the wrong size. `why` is empty when the bytes were read.
    static ButtonAssignment Read(const std::optional<std::vector<uint8_t>>& bytes, std::string& why);

    // The key codes that produce `letter`; empty for any text that is not one of the letters.
    const std::vector<int32_t>& KeysOf(std::string_view letter) const;
    // Whether every letter has the same codes in the same order in `other`.
    bool SameAs(const ButtonAssignment& other) const { return keys_ == other.keys_; }

    // "A: 16, B: 27 96 45 88, ...", "none" for a letter without keys.
    std::string ToString() const;
    bool operator==(const ButtonAssignment&) const = default;

private:
    std::array<std::vector<int32_t>, Letters.size()> keys_;
};

}  // namespace qw
