#pragma once

#include "bridge/marshal/BigInteger.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// An Integer of any size.
// A value: made on one thread, only read once another thread can see it.
class RubyInteger final : public RubyValue {
public:
    static constexpr RubyKind kKind = RubyKind::Integer;

    explicit RubyInteger(BigInteger value) : RubyValue(kKind), value_(std::move(value)) {}
    // Small values come from a shared set of instances.
    static std::shared_ptr<const RubyInteger> Make(BigInteger value);
    // The shared instance of a small value, or null.
    static const std::shared_ptr<const RubyInteger>* Shared(std::int64_t value);

    const BigInteger& Value() const { return value_; }

    std::string KindName() const override { return "an Integer"; }
    void AppendText(std::string& out) const override;
    bool Equals(const RubyValue& other) const override;
    std::size_t HashCode() const override { return value_.Hash(); }

private:
    BigInteger value_;
};

}  // namespace qw
