#pragma once

#include <cstdint>
#include <mutex>
#include <span>

#include "runtime/KeySet.h"

namespace qw {

// The virtual keys that went down since the last take, as a 256-bit set: word code / 64, bit
// code % 64. The game window's procedure notes; the script thread takes.
class KeyPresses {
public:
    static constexpr int Words = 4;

    // Marks virtual key `code` as gone down.
    void Note(std::uint8_t code);
    // Copies the set into `into` (at least Words words; fewer is a caller error, std::invalid_argument)
    // and clears it.
    void Take(std::span<std::uint64_t> into);
    // Whether bit `code` is set; a code beyond the set is a caller error (std::out_of_range).
    static bool Holds(std::span<const std::uint64_t> set, int code);

private:
    std::mutex gate_;
    KeySet noted_{};
};

}  // namespace qw
