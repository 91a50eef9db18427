#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

// A signed integer of any size. Values that fit 64 bits are held inline, so
// the everyday Integers of the bridge never allocate; larger ones keep their
// magnitude as little-endian 32-bit limbs. The representation is canonical,
// so equal numbers compare and hash alike.
// A value: made on one thread, only read once another thread can see it.
class BigInteger {
public:
    BigInteger() = default;
    BigInteger(std::int64_t value) : small_(value) {}  // NOLINT: implicit by design

    // The number whose magnitude is the given bytes, lowest first (trailing
    // zero bytes allowed), negated when `negative` is set.
    static BigInteger FromMagnitude(std::span<const std::uint8_t> little_endian, bool negative);
    static BigInteger FromUnsigned(std::uint64_t value);
    // Decimal digits with an optional leading minus sign; nothing else.
    static std::optional<BigInteger> FromDecimal(std::string_view text);

    bool FitsInt64() const { return limbs_.empty(); }
    // The value when it fits 64 bits, else nothing.
    std::optional<std::int64_t> ToInt64() const {
        if (!limbs_.empty()) {
            return std::nullopt;
        }
        return small_;
    }
    bool IsNegative() const { return limbs_.empty() ? small_ < 0 : negative_; }
    bool IsZero() const { return limbs_.empty() && small_ == 0; }

    // Appends the magnitude's bytes, lowest first, without trailing zero bytes
    // (nothing for zero).
    void AppendMagnitude(std::vector<std::uint8_t>& out) const;
    std::size_t MagnitudeByteCount() const;
    std::string ToDecimal() const;
    std::size_t Hash() const;

    BigInteger operator-() const;
    friend bool operator==(const BigInteger&, const BigInteger&) = default;

private:
    void Normalize();

    std::int64_t small_ = 0;            // the value while limbs_ is empty
    bool negative_ = false;             // the sign while limbs_ holds the magnitude
    std::vector<std::uint32_t> limbs_;  // magnitude of a value outside 64 bits
};

}  // namespace qw
