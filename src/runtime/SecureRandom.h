#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qw {

// Cryptographically secure random bytes from the platform (OpenSSL's
// RAND_bytes on POSIX, BCryptGenRandom on Windows).
// Any thread: it keeps no state of its own.
class SecureRandom {
public:
    // Fills `bytes`; throws std::runtime_error when the source fails, so a
    // caller never goes on with bytes that are not random.
    static void Fill(std::span<std::uint8_t> bytes);
};

}  // namespace qw
