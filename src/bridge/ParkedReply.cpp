/*
 * Passes an answer to the caller's buffer whole or not at all, keeping what does not fit until
 * Take succeeds.
 */
#include "bridge/ParkedReply.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace qw {

namespace {

// The limit also keeps the negated length within range.
std::int32_t Length(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("The answer of " + std::to_string(size) + " bytes is too long to hand over.");
    }
    return static_cast<std::int32_t>(size);
}

}  // namespace

std::int32_t ParkedReply::Hand(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> buffer) {
    const std::int32_t length = Length(bytes.size());
    if (bytes.size() <= buffer.size()) {
        if (!bytes.empty()) {
            std::memcpy(buffer.data(), bytes.data(), bytes.size());
        }
        return length;
    }
    // Replaces any answer still parked, which is then lost.
    parked_.emplace(bytes.begin(), bytes.end());
    return -length;
}

std::int32_t ParkedReply::Take(std::span<std::uint8_t> buffer) {
    if (!parked_) {
        return 0;
    }
    const std::int32_t length = Length(parked_->size());
    if (parked_->size() > buffer.size()) {
        return -length;
    }
    // An empty vector or span may have a null data pointer, which memcpy must not be given even
    // for zero bytes.
    if (!parked_->empty()) {
        std::memcpy(buffer.data(), parked_->data(), parked_->size());
    }
    parked_.reset();
    return length;
}

}  // namespace qw
