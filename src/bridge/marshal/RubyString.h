#pragma once

#include <atomic>
#include <cstdint>

#include "bridge/marshal/RubyValue.h"

namespace qw {

// The encoding mark of a String.
enum class RubyEncoding : std::uint8_t {
    Binary = 0,   // "ASCII-8BIT": raw bytes
    Utf8 = 1,     // "UTF-8"
    UsAscii = 2,  // "US-ASCII"
    Other = 3,    // any other Ruby encoding, named by EncodingName
};

// A String: bytes with an encoding mark. The bytes never change.
// A value: made on one thread, only read once another thread can see it.
class RubyString final : public RubyValue {
public:
    static constexpr RubyKind kKind = RubyKind::String;

    // No name takes the mark's default name ("ASCII-8BIT", "UTF-8",
    // "US-ASCII", "?").
    RubyString(std::string bytes, RubyEncoding encoding, std::optional<std::string> encoding_name = {});

    // The UTF-8 bytes of the text, marked UTF-8; the library makes every
    // String it sends this way.
    static std::shared_ptr<const RubyString> Utf8(std::string_view text);
    static std::shared_ptr<const RubyString> Binary(std::string_view bytes);
    static std::string_view DefaultName(RubyEncoding encoding);

    // The same bytes under another mark.
    std::shared_ptr<const RubyString> Marked(RubyEncoding encoding,
                                             std::optional<std::string> encoding_name = {}) const;

    std::string_view Bytes() const { return bytes_; }
    RubyEncoding Encoding() const { return encoding_; }
    const std::string& EncodingName() const {
        return encoding_name_ ? *encoding_name_ : DefaultNameText(encoding_);
    }
    // The bytes decoded as UTF-8 (U+FFFD for ill-formed input), whatever the mark.
    std::string Text() const;

    std::string KindName() const override;
    void AppendText(std::string& out) const override;
    bool Equals(const RubyValue& other) const override;
    // Worked out once, then remembered: shared Strings, such as the keys of
    // every row of a reply, are hashed again and again.
    std::size_t HashCode() const override {
        const std::size_t hash = hash_.load(std::memory_order_relaxed);
        return hash != 0 ? hash : HashBytes();
    }
    std::optional<std::string> FindRefusal(int depth) const override;

    // Only the Marshal reader makes Strings over bytes it keeps elsewhere
    // (in the memory of the document it read, which outlives the String).
    class ReaderKey {
        friend class MarshalReader;
        ReaderKey() = default;
    };
    RubyString(ReaderKey, std::string_view kept_bytes)
        : RubyValue(kKind), encoding_(RubyEncoding::Binary), bytes_(kept_bytes) {}

private:
    friend class MarshalReader;  // marks a String it has just read, in place
    friend class RubyValue;

    static const std::string& DefaultNameText(RubyEncoding encoding);
    std::size_t HashBytes() const;

    RubyEncoding encoding_;
    bool well_formed_ = false;  // the bytes are known to be well-formed UTF-8
    std::string_view bytes_;  // owned_ or bytes kept by the reader
    std::string owned_;
    std::unique_ptr<const std::string> encoding_name_;  // when not the mark's default
    // HashCode once worked out (0: not yet); the bytes never change, so any thread may fill it in.
    mutable std::atomic<std::size_t> hash_{0};
};

}  // namespace qw
