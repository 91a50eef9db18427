#pragma once

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "bridge/marshal/BigInteger.h"

namespace qw {

class RubyValue;

// A handle to a Ruby value. Values are referenced, never copied: the same
// value may sit in several places of a tree. A handle converts implicitly
// from text (a UTF-8 String; a null `const char*` gives nil), from integers
// of any size and from booleans (the shared true and false), so replies read
// naturally: `hash->Set("ok", true)`.
//
// Values built by the library are shared: their handles keep them alive.
// Values read from Marshal data live in the memory of their document
// (RubyDocument), and handles to them are plain pointers that count nothing:
// they are valid while the document is. A request's values last until the
// handler returns; whatever is kept longer goes through Kept() (a copy of what
// lives in a document) or BridgeContext::KeepRequest (the document stays).
//
// A default-made handle is empty (no value); containers refuse empty handles.
// `==` compares the values (Ruby equality), not the handles.
// A value: made on one thread, only read once another thread can see it.
class RubyRef {
public:
    RubyRef() = default;
    RubyRef(std::nullptr_t) {}  // NOLINT

    template <class T>
    requires std::derived_from<std::remove_cv_t<T>, RubyValue> RubyRef(std::shared_ptr<T> value)
        : value_(std::move(value)) {}  // NOLINT

    RubyRef(const char* text);          // NOLINT
    RubyRef(std::string_view text);     // NOLINT
    RubyRef(const std::string& text);   // NOLINT
    RubyRef(const BigInteger& number);  // NOLINT

    template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>) RubyRef(I number) {  // NOLINT
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            *this = FromUnsigned(static_cast<std::uint64_t>(number));
        } else {
            *this = FromInt64(static_cast<std::int64_t>(number));
        }
    }

    template <class B>
    requires std::same_as<B, bool> RubyRef(B flag) : RubyRef(FromBool(flag)) {}  // NOLINT

    const RubyValue* operator->() const { return value_.get(); }
    const RubyValue& operator*() const { return *value_; }
    const RubyValue* get() const { return value_.get(); }
    const std::shared_ptr<const RubyValue>& shared() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

    // A handle that stays valid however long it is kept: this one when the
    // value and everything in it own their memory (or the handle keeps its
    // document alive); otherwise a handle to a copy, in which only the parts
    // that lived in a document are new. Values deeper than
    // RubyValue::MaxDepth fail with RubyValueException.
    RubyRef Kept() const;
    // Whether this is a plain handle into a document's memory.
    bool IsBorrowed() const;

    // Same value as far as Ruby is concerned (two empty handles are equal).
    friend bool operator==(const RubyRef& a, const RubyRef& b);

private:
    friend class MarshalReader;
    friend class RubyDocument;

    // A handle to a value that someone else keeps alive.
    static RubyRef Borrow(const RubyValue* value) {
        RubyRef ref;
        ref.value_ = std::shared_ptr<const RubyValue>(std::shared_ptr<const RubyValue>(), value);
        return ref;
    }

    static RubyRef FromInt64(std::int64_t number);
    static RubyRef FromUnsigned(std::uint64_t number);
    static const RubyRef& FromBool(bool flag);

    std::shared_ptr<const RubyValue> value_;
};

// Text form, for logs and test failure messages.
std::ostream& operator<<(std::ostream& out, const RubyRef& value);
void PrintTo(const RubyRef& value, std::ostream* out);

}  // namespace qw
