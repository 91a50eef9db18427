/*
 * Computes SHA-256 through Windows BCrypt: the constructor opens the algorithm, asks how much
 * working memory a hash needs and creates the hash in a buffer of that size. Add feeds it and
 * HexDigest ends it, after which the finished flag makes both throw.
 */
#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>
#include <vector>

#include "runtime/Sha256.h"

namespace qw {

namespace {

// NTSTATUS success and informational codes are zero or positive; warnings and errors are negative.
bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

}  // namespace

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Working memory that the hash uses in place: it must not be resized or freed before the hash
    // is destroyed.
    std::vector<UCHAR> object;
    bool finished = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    State& s = *state_;
    DWORD objectLength = 0;
    DWORD written = 0;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&s.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        s.algorithm = nullptr;
        throw std::runtime_error("SHA-256 could not be set up.");
    }
    if (!Succeeded(BCryptGetProperty(s.algorithm, BCRYPT_OBJECT_LENGTH,
                                     reinterpret_cast<PUCHAR>(&objectLength), sizeof(objectLength), &written,
                                     0))) {
        // A throwing constructor skips the destructor, so each failure path closes the provider
        // itself.
        BCryptCloseAlgorithmProvider(s.algorithm, 0);
        s.algorithm = nullptr;
        throw std::runtime_error("SHA-256 could not be set up.");
    }
    s.object.resize(objectLength);
    if (!Succeeded(BCryptCreateHash(s.algorithm, &s.hash, s.object.data(), objectLength, nullptr, 0, 0))) {
        BCryptCloseAlgorithmProvider(s.algorithm, 0);
        s.algorithm = nullptr;
        s.hash = nullptr;
        throw std::runtime_error("SHA-256 could not be set up.");
    }
}

Sha256::~Sha256() {
    if (state_ == nullptr) {
        return;
    }
    // The hash goes first, while its provider is still open and its buffer still exists; state_
    // frees the buffer only after this body.
    if (state_->hash != nullptr) {
        BCryptDestroyHash(state_->hash);
    }
    if (state_->algorithm != nullptr) {
        BCryptCloseAlgorithmProvider(state_->algorithm, 0);
    }
}

void Sha256::Add(std::span<const std::uint8_t> bytes) {
    if (state_->finished) {
        throw std::logic_error("SHA-256 was already finished.");
    }
    // BCryptHashData takes a 32-bit length: feed large spans in pieces.
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ULONG piece = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
        // The parameter is not declared const, but the call only reads the bytes.
        if (!Succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(data), piece, 0))) {
            throw std::runtime_error("SHA-256 could not take more bytes.");
        }
        data += piece;
        left -= piece;
    }
}

std::string Sha256::HexDigest() {
    if (state_->finished) {
        throw std::logic_error("SHA-256 was already finished.");
    }
    // A SHA-256 digest is 32 bytes, and BCryptFinishHash requires the buffer size to match the
    // hash length exactly.
    UCHAR digest[32];
    state_->finished = true;
    if (!Succeeded(BCryptFinishHash(state_->hash, digest, sizeof(digest), 0))) {
        throw std::runtime_error("SHA-256 could not be finished.");
    }
    return Hex(std::span<const std::uint8_t>(digest, sizeof(digest)));
}

}  // namespace qw
