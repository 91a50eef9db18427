#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qw {

// One reading of the game's address space, in megabytes (1,048,576 bytes) rounded down.
// A value: made on one thread, only read once another thread can see it.
struct MemoryReading {
    std::int64_t UsedMb = 0;     // address space in use, reserved or committed
    std::int64_t FreeMb = 0;     // address space still free
    std::int64_t PrivateMb = 0;  // the process's private committed memory

    bool operator==(const MemoryReading&) const = default;

    std::string ToString() const {
        return "MemoryReading { UsedMb = " + std::to_string(UsedMb) + ", FreeMb = " + std::to_string(FreeMb) +
               ", PrivateMb = " + std::to_string(PrivateMb) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::MemoryReading> {
    std::size_t operator()(const qw::MemoryReading& r) const noexcept {
        std::size_t h = std::hash<std::int64_t>()(r.UsedMb);
        h = h * 31 + std::hash<std::int64_t>()(r.FreeMb);
        return h * 31 + std::hash<std::int64_t>()(r.PrivateMb);
    }
};
