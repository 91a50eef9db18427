/*
 * Fills a span with random bytes from OpenSSL, piece by piece, and throws at the first failure.
 */
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

#include "runtime/SecureRandom.h"

namespace qw {

void SecureRandom::Fill(std::span<std::uint8_t> bytes) {
    std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // RAND_bytes takes its count as an int, so a longer span must be split.
        int piece = left > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
        if (RAND_bytes(data, piece) != 1) {
            throw std::runtime_error("The secure random source failed.");
        }
        data += piece;
        left -= static_cast<std::size_t>(piece);
    }
}

}  // namespace qw
