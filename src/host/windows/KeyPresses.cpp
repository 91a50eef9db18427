/*
 * Keeps a bit for each key pressed since the last take, under a mutex shared by the noting and the
 * taking thread.
 */
#include "host/windows/KeyPresses.h"

#include <stdexcept>

namespace qw {

void KeyPresses::Note(std::uint8_t code) {
    std::lock_guard<std::mutex> lock(gate_);
    // Key 65 sets bit 1 of word 1; a repeated press changes nothing.
    noted_[code / 64] |= std::uint64_t{1} << (code % 64);
}

void KeyPresses::Take(std::span<std::uint64_t> into) {
    // Checked before anything is copied, so a short span leaves the noted keys in place.
    if (into.size() < static_cast<std::size_t>(Words)) {
        throw std::invalid_argument("A set of key presses holds 4 words, not " + std::to_string(into.size()) +
                                    ".");
    }
    // Copying and clearing under one lock keeps a press noted in between from being lost.
    std::lock_guard<std::mutex> lock(gate_);
    for (int i = 0; i < Words; ++i) {
        into[i] = noted_[i];
        noted_[i] = 0;
    }
}

bool KeyPresses::Holds(std::span<const std::uint64_t> set, int code) {
    if (code < 0 || static_cast<std::size_t>(code) >= set.size() * 64) {
        throw std::out_of_range("The key " + std::to_string(code) + " lies beyond a set of " +
                                std::to_string(set.size() * 64) + " keys.");
    }
    return ((set[code / 64] >> (code % 64)) & 1u) != 0;
}

}  // namespace qw
