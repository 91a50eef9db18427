#pragma once

#include <array>
#include <cstdint>

namespace qw {

// A set of the 256 virtual-key codes: word code / 64, bit code % 64.
// A value: made on one thread, only read once another thread can see it.
using KeySet = std::array<uint64_t, 4>;

inline bool KeySetHolds(const KeySet& set, int32_t code) {
    return code >= 0 && code < 256 && ((set[code / 64] >> (code % 64)) & 1u) != 0;
}

}  // namespace qw
