/*
 * Fills a span with random bytes from the system's preferred generator, piece by piece; an empty
 * span makes no call.
 */
#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

#include "runtime/SecureRandom.h"

namespace qw {

void SecureRandom::Fill(std::span<std::uint8_t> bytes) {
    std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ULONG piece = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
        // The result is an NTSTATUS, whose failure codes are negative.
        if (BCryptGenRandom(nullptr, data, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
            throw std::runtime_error("The secure random source failed.");
        }
        data += piece;
        left -= piece;
    }
}

}  // namespace qw
