/*
 * Holds the platform-independent part of the hash: the one-call forms build a temporary object,
 * add the bytes and take its digest, and Hex writes the text form.
 */
#include "runtime/Sha256.h"

namespace qw {

void Sha256::Add(std::string_view bytes) {
    Add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Sha256::HexOf(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.Add(bytes);
    return hash.HexDigest();
}

std::string Sha256::HexOf(std::string_view bytes) {
    Sha256 hash;
    hash.Add(bytes);
    return hash.HexDigest();
}

std::string Sha256::Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High half first, so 0xAF gives "af" and 0x05 keeps its leading zero.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

}  // namespace qw
