#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qw {

// SHA-256 over the platform's crypto library (OpenSSL on POSIX, BCrypt on
// Windows). Feed bytes with Add, then take the digest once with HexDigest.
// Any thread, one object per thread.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    void Add(std::string_view bytes);

    // The digest of everything added, as 64 lower-case hexadecimal characters.
    // The hash is finished by this call; adding more afterwards fails.
    std::string HexDigest();

    // The digest of `bytes` in one call.
    static std::string HexOf(std::span<const std::uint8_t> bytes);
    static std::string HexOf(std::string_view bytes);

    // Lower-case hexadecimal form of raw bytes.
    static std::string Hex(std::span<const std::uint8_t> bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qw
