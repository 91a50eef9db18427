/*
 * Computes SHA-256 through an OpenSSL digest context that the constructor creates and the
 * destructor frees. The finished flag turns a late Add or a second HexDigest into a logic_error.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "runtime/Sha256.h"

namespace qw {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool finished = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(state_->context);
        state_->context = nullptr;
        throw std::runtime_error("SHA-256 could not be set up.");
    }
}

Sha256::~Sha256() {
    if (state_ != nullptr) {
        EVP_MD_CTX_free(state_->context);
    }
}

void Sha256::Add(std::span<const std::uint8_t> bytes) {
    if (state_->finished) {
        throw std::logic_error("SHA-256 was already finished.");
    }
    if (!bytes.empty() && EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 could not take more bytes.");
    }
}

std::string Sha256::HexDigest() {
    if (state_->finished) {
        throw std::logic_error("SHA-256 was already finished.");
    }
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Set before the final call, so the object counts as finished even if that call fails.
    state_->finished = true;
    if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1) {
        throw std::runtime_error("SHA-256 could not be finished.");
    }
    return Hex(std::span<const std::uint8_t>(digest, length));
}

}  // namespace qw
