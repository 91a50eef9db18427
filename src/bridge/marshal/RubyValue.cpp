/*
 * Implements what bridge values share: kind-checked access, refusal messages, the handles that
 * hold values, and Integers. The As methods check the kind first and throw RubyValueException on a
 * mismatch. Some handles count their owners; others have a use count of 0 and point at
 * process-long values or into a document's memory, and InDocument tells these two apart.
 * RubyRef::Kept relies on that to copy borrowed parts out of a tree, so that the result can
 * outlive the document, while it reuses untouched subtrees.
 */
#include "bridge/marshal/RubyValue.h"

#include <utf8proc.h>

#include "bridge/marshal/Utf8.h"

#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace qw {

std::string RubyValue::ToString() const {
    std::string out;
    AppendText(out);
    return out;
}

// Identity by default; a kind that overrides this must override HashCode to match, since equal
// values have to hash alike.
bool RubyValue::Equals(const RubyValue& other) const {
    return this == &other;
}

std::size_t RubyValue::HashCode() const {
    return std::hash<const void*>{}(this);
}

std::optional<std::string> RubyValue::FindRefusal(int depth) const {
    // Depth counts the values above this one, so the top is at 0 and the deepest allowed at 255,
    // which makes 256 values in all.
    if (depth >= MaxDepth) {
        return RubyValueException::TooDeep();
    }
    return std::nullopt;
}

bool RubyValue::IsPlain(std::string* refusal) const {
    std::optional<std::string> found = FindRefusal(0);
    if (refusal != nullptr) {
        *refusal = found.value_or(std::string());
    }
    return !found.has_value();
}

void RubyValue::FailExpected(std::string_view expected) const {
    std::string text = "Expected ";
    text += expected;
    text += ", found ";
    text += KindName();
    text += '.';
    throw RubyValueException(text);
}

std::int64_t RubyValue::AsLong() const {
    const RubyInteger& n = As<RubyInteger>("an Integer");
    std::optional<std::int64_t> v = n.Value().ToInt64();
    if (!v) {
        throw RubyValueException("The Integer " + n.Value().ToDecimal() + " does not fit 64 bits.");
    }
    return *v;
}

std::int32_t RubyValue::AsInt() const {
    std::int64_t v = AsLong();
    // AsLong has already ruled out other kinds and wider numbers; 2147483648 passes there and is
    // refused here.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        throw RubyValueException("The Integer " + std::to_string(v) + " does not fit 32 bits.");
    }
    return static_cast<std::int32_t>(v);
}

bool RubyValue::AsBool() const {
    return As<RubyBool>("true or false").Flag();
}

std::string RubyValue::AsText() const {
    const RubyString& s = As<RubyString>("a String");
    switch (s.Encoding()) {
        case RubyEncoding::Utf8:
        case RubyEncoding::UsAscii:
            // A false well_formed_ means not known, not ill-formed; Text then checks the bytes and
            // replaces what is ill-formed with U+FFFD.
            return s.well_formed_ ? std::string(s.Bytes()) : s.Text();
        case RubyEncoding::Binary:
            // Binary bytes count as text only when they are well-formed UTF-8 as they stand;
            // nothing is replaced, and other bytes reach the throw below.
            if (Utf8::IsWellFormed(s.Bytes())) {
                return std::string(s.Bytes());
            }
            break;
        case RubyEncoding::Other:
            break;
    }
    throw RubyValueException("Expected a text String, found " + s.KindName() + ".");
}

std::string_view RubyValue::AsTextView(std::string& scratch) const {
    const RubyString& s = As<RubyString>("a String");
    switch (s.Encoding()) {
        case RubyEncoding::Utf8:
        case RubyEncoding::UsAscii:
            if (s.well_formed_ || Utf8::IsWellFormed(s.Bytes())) {
                return s.Bytes();
            }
            // Only this path writes to scratch; the returned view then ends when scratch changes,
            // not just with the value.
            scratch = s.Text();
            return scratch;
        case RubyEncoding::Binary:
            if (Utf8::IsWellFormed(s.Bytes())) {
                return s.Bytes();
            }
            break;
        case RubyEncoding::Other:
            break;
    }
    throw RubyValueException("Expected a text String, found " + s.KindName() + ".");
}

std::string_view RubyValue::AsBytes() const {
    return As<RubyString>("a String").Bytes();
}

const RubyArray& RubyValue::AsArray() const {
    return As<RubyArray>("an Array");
}

const RubyHash& RubyValue::AsHash() const {
    return As<RubyHash>("a Hash");
}

std::string RubyValue::Refusal(std::string_view what) {
    std::string out;
    out.reserve(what.size() + 26);
    utf8proc_int32_t first = -1;
    // utf8proc_iterate gives the byte length of the first character or a negative error, so text
    // with an ill-formed start is kept as it is. "a String in X" becomes "A String in X cannot
    // cross the bridge."
    utf8proc_ssize_t used = what.empty()
                                ? 0
                                : utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(what.data()),
                                                   static_cast<utf8proc_ssize_t>(what.size()), &first);
    if (used > 0) {
        utf8proc_uint8_t buffer[4];
        utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_toupper(first), buffer);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        out.append(what.substr(static_cast<std::size_t>(used)));
    } else {
        out.append(what);
    }
    out += " cannot cross the bridge.";
    return out;
}

// ---- RubyNil, RubyBool ----

namespace {

// A handle to a value that lives as long as the process. It shares no
// ownership, so copying it touches no reference count: the shared values
// fill every tree, and counting them would be pure cost.
template <class T>
std::shared_ptr<const T> Immortal(const T* value) {
    // The aliasing constructor over an empty owner gives a non-null pointer with a use count of 0.
    // IsBorrowed and RubyKeeper therefore test InDocument before they read the count.
    return std::shared_ptr<const T>(std::shared_ptr<const T>(), value);
}

}  // namespace

const RubyRef& RubyNil::Value() {
    // Neither the value nor its handle is ever destroyed, so code running at process exit can
    // still use them.
    static const RubyRef& value = *new RubyRef(Immortal(new RubyNil()));
    return value;
}

const RubyRef& RubyBool::True() {
    static const RubyRef& value = *new RubyRef(Immortal(new RubyBool(true)));
    return value;
}

const RubyRef& RubyBool::False() {
    static const RubyRef& value = *new RubyRef(Immortal(new RubyBool(false)));
    return value;
}

// ---- RubyRef ----

RubyRef::RubyRef(const char* text) {
    // Null becomes nil, while an empty text becomes an empty String.
    if (text == nullptr) {
        *this = RubyNil::Value();
    } else {
        value_ = RubyString::Utf8(text);
    }
}

RubyRef::RubyRef(std::string_view text) : value_(RubyString::Utf8(text)) {}

RubyRef::RubyRef(const std::string& text) : value_(RubyString::Utf8(text)) {}

RubyRef::RubyRef(const BigInteger& number) : value_(RubyInteger::Make(number)) {}

RubyRef RubyRef::FromInt64(std::int64_t number) {
    return RubyInteger::Make(BigInteger(number));
}

RubyRef RubyRef::FromUnsigned(std::uint64_t number) {
    return RubyInteger::Make(BigInteger::FromUnsigned(number));
}

const RubyRef& RubyRef::FromBool(bool flag) {
    return RubyBool::Of(flag);
}

// Copies what lives in documents out of a tree. Values a document links to
// from several places are copied once and stay shared in the copy.
class RubyKeeper {
public:
    RubyRef Keep(const RubyRef& ref, int depth) {
        // Checked before the recursion goes on, which bounds it at 256 levels whatever the tree
        // holds.
        if (depth >= RubyValue::MaxDepth) {
            throw RubyValueException(RubyValueException::TooDeep());
        }
        const RubyValue& value = *ref;
        if (value.InDocument()) {
            // A handle that counts keeps its document, and all the tree
            // below it lives there too.
            return ref.shared().use_count() > 0 ? ref : Copy(value, depth);
        }
        switch (value.Kind()) {
            case RubyKind::Array: {
                const RubyArray& array = static_cast<const RubyArray&>(value);
                for (std::size_t i = 0; i < array.Count(); ++i) {
                    RubyRef item = Keep(array[i], depth + 1);
                    // A changed address means something below was borrowed. Items before i were
                    // found unchanged, so CopyArray reuses their handles, and the item just kept
                    // is passed on rather than kept twice. With no change the original array is
                    // returned.
                    if (item.get() != array[i].get()) {
                        return CopyArray(array, i, std::move(item), depth);
                    }
                }
                return ref;
            }
            case RubyKind::Hash: {
                const RubyHash& hash = static_cast<const RubyHash&>(value);
                std::size_t i = 0;
                for (const auto& [key, item] : hash) {
                    RubyRef kept_key = Keep(key, depth + 1);
                    RubyRef kept_item = Keep(item, depth + 1);
                    // The kept pair is dropped and CopyHash keeps it again; values borrowed from a
                    // document then come back from copies_, so they are not copied twice.
                    if (kept_key.get() != key.get() || kept_item.get() != item.get()) {
                        return CopyHash(hash, i, depth);
                    }
                    ++i;
                }
                return ref;
            }
            default:
                return ref;
        }
    }

private:
    RubyRef Copy(const RubyValue& value, int depth) {
        // Keyed by address, so a value reached by two links gives one copy with two handles.
        if (auto found = copies_.find(&value); found != copies_.end()) {
            return found->second;
        }
        RubyRef copy;
        switch (value.Kind()) {
            case RubyKind::String: {
                const RubyString& s = static_cast<const RubyString&>(value);
                copy = std::make_shared<const RubyString>(
                    std::string(s.Bytes()), s.Encoding(),
                    s.Encoding() == RubyEncoding::Other ? std::optional<std::string>(s.EncodingName())
                                                        : std::nullopt);
                break;
            }
            case RubyKind::Integer:
                copy = RubyInteger::Make(static_cast<const RubyInteger&>(value).Value());
                break;
            case RubyKind::Array:
                copy = CopyArray(static_cast<const RubyArray&>(value), 0, RubyRef(), depth);
                break;
            case RubyKind::Hash:
                copy = CopyHash(static_cast<const RubyHash&>(value), 0, depth);
                break;
            case RubyKind::Nil:
            case RubyKind::Bool:
                // Never in a document: there is one of each.
                throw std::logic_error("nil, true and false live outside documents");
        }
        // Entered only after the children are copied; a value that contained itself would recurse
        // until Keep throws.
        copies_.emplace(&value, copy);
        return copy;
    }

    // The items before `from` are kept as they are; `first`, when given, is
    // the kept item at `from`.
    RubyRef CopyArray(const RubyArray& array, std::size_t from, RubyRef first, int depth) {
        auto copy = RubyArray::Make(array.Count());
        for (std::size_t i = 0; i < array.Count(); ++i) {
            if (i < from) {
                copy->Add(array[i]);
            } else if (i == from && first) {
                copy->Add(std::move(first));
            } else {
                copy->Add(Keep(array[i], depth + 1));
            }
        }
        return copy;
    }

    RubyRef CopyHash(const RubyHash& hash, std::size_t from, int depth) {
        auto copy = RubyHash::Make(hash.Count());
        std::size_t i = 0;
        for (const auto& [key, item] : hash) {
            // With from at 2, pairs 0 and 1 go in by handle and the later ones pass through Keep;
            // the order of the pairs stays the same.
            if (i++ < from) {
                RubyHash::Pair pair(key, item);
                copy->Append(std::move(pair.first), std::move(pair.second));
            } else {
                copy->Append(Keep(key, depth + 1), Keep(item, depth + 1));
            }
        }
        return copy;
    }

    std::unordered_map<const RubyValue*, RubyRef> copies_;
};

// Each call has its own table of copies, so sharing is preserved within one tree but not between
// two calls.
RubyRef RubyRef::Kept() const {
    if (!value_) {
        return RubyRef();
    }
    return RubyKeeper().Keep(*this, 0);
}

// Looks at this handle alone; an Array made outside a document answers false and can still hold
// borrowed items.
bool RubyRef::IsBorrowed() const {
    return value_ && value_->InDocument() && value_.use_count() == 0;
}

bool operator==(const RubyRef& a, const RubyRef& b) {
    // Two empty handles are equal here, as both pointers are null; past the next test both are set
    // and can be dereferenced.
    if (a.get() == b.get()) {
        return true;
    }
    if (!a || !b) {
        return false;
    }
    return a->Equals(*b);
}

std::ostream& operator<<(std::ostream& out, const RubyRef& value) {
    if (!value) {
        return out << "(no value)";
    }
    return out << value->ToString();
}

void PrintTo(const RubyRef& value, std::ostream* out) {
    *out << value;
}

// ---- RubyInteger ----

namespace {

// Small Integers are shared: they fill every reply, and a shared instance
// costs no allocation.
constexpr std::int64_t kSharedLow = -256;
constexpr std::int64_t kSharedHigh = 1023;

const std::shared_ptr<const RubyInteger>* SharedIntegers() {
    static const std::shared_ptr<const RubyInteger>* shared = [] {
        // The table has 1023 + 256 + 1 = 1280 entries: -256 sits at index 0, 0 at 256 and 1023 at
        // 1279.
        auto* all = new std::shared_ptr<const RubyInteger>[kSharedHigh - kSharedLow + 1];
        for (std::int64_t v = kSharedLow; v <= kSharedHigh; ++v) {
            all[v - kSharedLow] = Immortal(new RubyInteger(BigInteger(v)));
        }
        return all;
    }();
    return shared;
}

}  // namespace

std::shared_ptr<const RubyInteger> RubyInteger::Make(BigInteger value) {
    // A number too large for 64 bits gives no v and gets an instance of its own, as 1024 does; 7
    // returns the entry at index 263.
    if (std::optional<std::int64_t> v = value.ToInt64(); v && *v >= kSharedLow && *v <= kSharedHigh) {
        return SharedIntegers()[*v - kSharedLow];
    }
    return std::make_shared<const RubyInteger>(std::move(value));
}

// Gives a pointer into the table, valid for the life of the process, or null outside -256 to 1023,
// which the caller must test for.
const std::shared_ptr<const RubyInteger>* RubyInteger::Shared(std::int64_t value) {
    return value >= kSharedLow && value <= kSharedHigh ? &SharedIntegers()[value - kSharedLow] : nullptr;
}

void RubyInteger::AppendText(std::string& out) const {
    if (std::optional<std::int64_t> v = value_.ToInt64()) {
        // The longest 64-bit number, -9223372036854775808, takes 20 characters, so 24 bytes hold
        // it and the final zero.
        char buffer[24];
        int n = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(*v));
        out.append(buffer, static_cast<std::size_t>(n));
    } else {
        out += value_.ToDecimal();
    }
}

bool RubyInteger::Equals(const RubyValue& other) const {
    return other.Kind() == kKind && static_cast<const RubyInteger&>(other).value_ == value_;
}

}  // namespace qw
