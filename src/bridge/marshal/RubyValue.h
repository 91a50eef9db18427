#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/marshal/RubyRef.h"
#include "bridge/marshal/RubyValueException.h"

namespace qw {

class RubyArray;
class RubyHash;
class RubyString;

// The six kinds of value that cross the bridge. The set is closed.
enum class RubyKind : std::uint8_t { Nil, Bool, Integer, String, Array, Hash };

// A value of the tree the scripts and the library exchange: nil, true,
// false, Integers of any size, Strings with an encoding mark, Arrays and
// insertion-ordered Hashes. Include this header for the whole family.
// A value: made on one thread, only read once another thread can see it.
class RubyValue {
public:
    // No document that crosses the bridge nests deeper than this many values,
    // the top value counting as one.
    static constexpr int MaxDepth = 256;

    virtual ~RubyValue() = default;
    RubyValue(const RubyValue&) = delete;
    RubyValue& operator=(const RubyValue&) = delete;

    RubyKind Kind() const { return kind_; }
    bool IsNil() const { return kind_ == RubyKind::Nil; }
    // Whether the value lives in the memory of a document it was read into.
    bool InDocument() const { return in_document_; }

    // The value's kind in words ("an Integer", "a binary String", ...).
    virtual std::string KindName() const = 0;
    // The text form used in log lines and messages.
    std::string ToString() const;
    virtual void AppendText(std::string& out) const = 0;
    // Ruby's equality of bridge values, the rule Hash keys go by.
    virtual bool Equals(const RubyValue& other) const;
    virtual std::size_t HashCode() const;
    // Why this value cannot be written at `depth` values deep, or nothing.
    virtual std::optional<std::string> FindRefusal(int depth) const;

    // Whether the value can cross the bridge as a whole document; the reason
    // it cannot goes to `refusal` when given.
    bool IsPlain(std::string* refusal = nullptr) const;

    // The value as kind T, or "Expected {expected}, found {kind}.".
    template <class T>
    const T& As(std::string_view expected) const {
        if (kind_ != T::kKind) {
            FailExpected(expected);
        }
        return static_cast<const T&>(*this);
    }

    std::int64_t AsLong() const;
    std::int32_t AsInt() const;
    bool AsBool() const;
    std::string AsText() const;
    // AsText without a copy where none is needed: the String's own bytes when
    // they are well-formed UTF-8 (the usual case), else its text decoded into
    // `scratch`. The view lasts as long as the value and `scratch`.
    std::string_view AsTextView(std::string& scratch) const;
    std::string_view AsBytes() const;
    const RubyArray& AsArray() const;
    const RubyHash& AsHash() const;

    // "{What} cannot cross the bridge." with the first letter upper-cased.
    static std::string Refusal(std::string_view what);

protected:
    explicit RubyValue(RubyKind kind) : kind_(kind) {}

private:
    friend class RubyDocument;

    [[noreturn]] void FailExpected(std::string_view expected) const;

    RubyKind kind_;
    bool in_document_ = false;
};

}  // namespace qw

#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyBool.h"
#include "bridge/marshal/RubyHash.h"
#include "bridge/marshal/RubyInteger.h"
#include "bridge/marshal/RubyNil.h"
#include "bridge/marshal/RubyString.h"
