#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qw {

// One answer kept back because the caller's buffer was too small for it; a
// later call with a buffer of at least its size takes it whole.
//
// Results follow the bridge's convention: n > 0 bytes written, 0 for nothing,
// minus n for an answer of n bytes that did not fit and is kept.
// Script thread only.
class ParkedReply {
public:
    // Copies `bytes` to the start of `buffer` when they fit and gives their
    // length (0 for no bytes); otherwise keeps a copy and gives minus their length.
    std::int32_t Hand(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> buffer);

    // Hands over the kept answer: 0 when nothing is kept, minus its length when
    // the buffer is too small (it stays kept), else its length, and it is forgotten.
    std::int32_t Take(std::span<std::uint8_t> buffer);

    void Drop() noexcept { parked_.reset(); }

    bool IsParked() const noexcept { return parked_.has_value(); }
    std::size_t Size() const noexcept { return parked_ ? parked_->size() : 0; }

private:
    std::optional<std::vector<std::uint8_t>> parked_;
};

}  // namespace qw
