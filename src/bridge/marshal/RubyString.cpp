/*
 * Builds the bridge's String values and gives their text, equality, hash and refusal. A String
 * reads its bytes through one view, over its own storage or over memory the reader keeps, so the
 * methods need not know which. The encoding mark decides how a String is named and printed and
 * takes part in equality, but the bytes stay as they are; marking anew copies them.
 */
#include "bridge/marshal/RubyString.h"

#include <functional>

#include "bridge/marshal/Utf8.h"

namespace qw {

RubyString::RubyString(std::string bytes, RubyEncoding encoding, std::optional<std::string> encoding_name)
    : RubyValue(kKind), encoding_(encoding), owned_(std::move(bytes)) {
    // Set in the body because bytes_ is declared before owned_: in the initializer list it would
    // view a string not yet constructed.
    bytes_ = owned_;
    // EncodingName falls back on the shared default text, so a name equal to the default needs no
    // storage.
    if (encoding_name && *encoding_name != DefaultName(encoding)) {
        encoding_name_ = std::make_unique<const std::string>(std::move(*encoding_name));
    }
}

const std::string& RubyString::DefaultNameText(RubyEncoding encoding) {
    static const std::string* names = new std::string[4]{"ASCII-8BIT", "UTF-8", "US-ASCII", "?"};
    return names[static_cast<int>(encoding) & 3];
}

std::shared_ptr<const RubyString> RubyString::Utf8(std::string_view text) {
    return std::make_shared<const RubyString>(std::string(text), RubyEncoding::Utf8);
}

std::shared_ptr<const RubyString> RubyString::Binary(std::string_view bytes) {
    return std::make_shared<const RubyString>(std::string(bytes), RubyEncoding::Binary);
}

std::string_view RubyString::DefaultName(RubyEncoding encoding) {
    switch (encoding) {
        case RubyEncoding::Binary:
            return "ASCII-8BIT";
        case RubyEncoding::Utf8:
            return "UTF-8";
        case RubyEncoding::UsAscii:
            return "US-ASCII";
        case RubyEncoding::Other:
            break;
    }
    return "?";
}

std::shared_ptr<const RubyString> RubyString::Marked(RubyEncoding encoding,
                                                     std::optional<std::string> encoding_name) const {
    return std::make_shared<const RubyString>(std::string(bytes_), encoding, std::move(encoding_name));
}

std::string RubyString::Text() const {
    return Utf8::Decode(bytes_);
}

std::string RubyString::KindName() const {
    switch (encoding_) {
        case RubyEncoding::Binary:
            return "a binary String";
        case RubyEncoding::Utf8:
        case RubyEncoding::UsAscii:
            return "a String";
        case RubyEncoding::Other:
            break;
    }
    return "a String in " + EncodingName();
}

void RubyString::AppendText(std::string& out) const {
    if (encoding_ == RubyEncoding::Binary) {
        out += '<';
        out += std::to_string(bytes_.size());
        out += " bytes>";
        return;
    }
    std::string text = Text();
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // The newline test must precede the one for control characters, which would print it as
        // \x0A; a tab, byte 9, prints as \x09.
        if (c == '\n') {
            out += "\\n";
        } else if (u < 32) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    out += '"';
}

bool RubyString::Equals(const RubyValue& other) const {
    if (other.Kind() != kKind) {
        return false;
    }
    const RubyString& s = static_cast<const RubyString&>(other);
    if (s.bytes_ != bytes_) {
        return false;
    }
    // Equal bytes under different marks are equal only when they are ASCII: "abc" marked UTF-8
    // equals "abc" marked binary, while the single byte E9 under those two marks does not.
    return (s.encoding_ == encoding_ && s.EncodingName() == EncodingName()) || Utf8::IsAscii(bytes_);
}

std::size_t RubyString::HashBytes() const {
    // Hashes the bytes alone, since Equals can hold across marks. A hash of 0 reads as not yet
    // worked out and is computed on each call. Relaxed order is enough, as each thread would store
    // the same number.
    const std::size_t hash = std::hash<std::string_view>{}(bytes_);
    hash_.store(hash, std::memory_order_relaxed);
    return hash;
}

std::optional<std::string> RubyString::FindRefusal(int depth) const {
    if (encoding_ == RubyEncoding::Other) {
        return Refusal(KindName());
    }
    return RubyValue::FindRefusal(depth);
}

}  // namespace qw
