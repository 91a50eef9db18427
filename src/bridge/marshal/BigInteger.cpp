/*
 * Holds whole numbers of any size in one of two forms. Values in the int64 range sit in small_
 * with limbs_ empty; others sit in limbs_, 32 bits each with the lowest first, and the sign in
 * negative_. The builders fill the limbs and finish with Normalize, which picks the form, and the
 * readers branch on whether limbs_ is empty.
 */
#include "bridge/marshal/BigInteger.h"

#include <algorithm>
#include <functional>

namespace qw {

namespace {

// Negates in unsigned arithmetic, so INT64_MIN gives 2^63 where a signed negation would overflow.
std::uint64_t AbsOf(std::int64_t v) {
    return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

}  // namespace

BigInteger BigInteger::FromUnsigned(std::uint64_t value) {
    BigInteger n;
    n.limbs_ = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    n.Normalize();
    return n;
}

BigInteger BigInteger::FromMagnitude(std::span<const std::uint8_t> little_endian, bool negative) {
    std::size_t used = little_endian.size();
    while (used > 0 && little_endian[used - 1] == 0) {
        --used;
    }
    BigInteger n;
    n.negative_ = negative;
    // Rounds up to whole limbs: 5 bytes need (5 + 3) / 4 = 2.
    n.limbs_.assign((used + 3) / 4, 0);
    for (std::size_t i = 0; i < used; ++i) {
        n.limbs_[i / 4] |= static_cast<std::uint32_t>(little_endian[i]) << (8 * (i % 4));
    }
    n.Normalize();
    return n;
}

std::optional<BigInteger> BigInteger::FromDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // A lone "-", a leading "+" and spaces are refused; leading zeros are accepted.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    BigInteger n;
    n.negative_ = negative;
    // Multiplies the number so far by ten and adds the digit: "42" goes from 4 to 4 * 10 + 2.
    // Leading zeros leave no carry and so add no limb.
    for (char c : text) {
        std::uint64_t carry = static_cast<std::uint64_t>(c - '0');
        for (std::uint32_t& limb : n.limbs_) {
            std::uint64_t v = static_cast<std::uint64_t>(limb) * 10 + carry;
            limb = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) {
            n.limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
    }
    n.Normalize();
    return n;
}

// Gives each value a single form, which Hash needs for equal values to hash alike. Must run after
// any change to the limbs or sign.
void BigInteger::Normalize() {
    while (!limbs_.empty() && limbs_.back() == 0) {
        limbs_.pop_back();
    }
    if (limbs_.size() > 2) {
        return;
    }
    std::uint64_t m = 0;
    if (!limbs_.empty()) {
        m = limbs_[0];
    }
    if (limbs_.size() == 2) {
        m |= static_cast<std::uint64_t>(limbs_[1]) << 32;
    }
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    if (!negative_ && m < kLimit) {
        small_ = static_cast<std::int64_t>(m);
    } else if (negative_ && m <= kLimit) {
        small_ = static_cast<std::int64_t>(~m + 1);
    } else {
        return;
    }
    limbs_.clear();
    negative_ = false;
}

// Zero has no bytes, 255 has one and 256 two. The limb branch relies on a nonzero top limb.
std::size_t BigInteger::MagnitudeByteCount() const {
    if (limbs_.empty()) {
        std::uint64_t m = AbsOf(small_);
        std::size_t n = 0;
        while (m != 0) {
            ++n;
            m >>= 8;
        }
        return n;
    }
    std::uint32_t top = limbs_.back();
    std::size_t n = (limbs_.size() - 1) * 4;
    while (top != 0) {
        ++n;
        top >>= 8;
    }
    return n;
}

// Appends the lowest byte first and leaves out the sign: 258 gives 2, 1.
void BigInteger::AppendMagnitude(std::vector<std::uint8_t>& out) const {
    std::size_t count = MagnitudeByteCount();
    if (limbs_.empty()) {
        std::uint64_t m = AbsOf(small_);
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(static_cast<std::uint8_t>(m >> (8 * i)));
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(limbs_[i / 4] >> (8 * (i % 4))));
    }
}

std::string BigInteger::ToDecimal() const {
    if (limbs_.empty()) {
        return std::to_string(small_);
    }
    std::vector<std::uint32_t> work = limbs_;
    std::string digits;
    while (!work.empty()) {
        std::uint64_t rest = 0;
        // Divides by 10^9 from the top limb down. The remainder stays below 10^9, so each quotient
        // fits in 32 bits.
        for (std::size_t i = work.size(); i-- > 0;) {
            std::uint64_t v = (rest << 32) | work[i];
            work[i] = static_cast<std::uint32_t>(v / 1000000000u);
            rest = v % 1000000000u;
        }
        while (!work.empty() && work.back() == 0) {
            work.pop_back();
        }
        // Emits nine digits per round, lowest first, keeping inner zeros while higher limbs
        // remain. 2^64 comes out in the groups 709551616, 446744073 and 18, and the reversal below
        // puts them in order.
        for (int k = 0; k < 9 && (!work.empty() || rest != 0); ++k) {
            digits.push_back(static_cast<char>('0' + rest % 10));
            rest /= 10;
        }
    }
    if (negative_) {
        digits.push_back('-');
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::size_t BigInteger::Hash() const {
    if (limbs_.empty()) {
        return std::hash<std::int64_t>{}(small_);
    }
    std::size_t h = negative_ ? 0x9e3779b97f4a7c15ull : 0;
    for (std::uint32_t limb : limbs_) {
        h = (h ^ limb) * 0x100000001b3ull;
    }
    return h;
}

BigInteger BigInteger::operator-() const {
    if (limbs_.empty()) {
        // +2^63 does not fit in an int64, so this case moves to limbs. Negating it again returns
        // to INT64_MIN through Normalize.
        if (small_ == INT64_MIN) {
            return FromUnsigned(std::uint64_t{1} << 63);
        }
        return BigInteger(-small_);
    }
    BigInteger n = *this;
    n.negative_ = !negative_;
    n.Normalize();
    return n;
}

}  // namespace qw
