#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw {

// Writes values as Marshal 4.8 documents into a caller-owned, reusable byte
// sink, or into memory of its own kept from one document to the next.
// Strings with a text encoding carry it as Ruby does (the instance variable
// E); a String used again as a Hash key is written as a link to its first
// use. One writer may write many documents; its tables are reset for each
// without giving back their memory.
// Any thread, one writer per thread; the bridge's runs on the script thread.
class MarshalWriter {
public:
    static constexpr std::int64_t FixnumMin = -1073741824;
    static constexpr std::int64_t FixnumMax = 1073741823;
    static constexpr std::string_view EncodingFlag = "E";

    // Two Strings name the same link when they carry the same mark and hold
    // the same bytes; the encoding name is not compared.
    struct SameMarkedBytes {
        bool operator()(const RubyString& a, const RubyString& b) const;
        std::size_t Hash(const RubyString& s) const;
    };

    // Appends one document holding `value` to `output`. On failure what was
    // written so far stays in `output`.
    void Write(const RubyValue& value, std::vector<std::uint8_t>& output);
    // Writes one document into memory the writer keeps for the next one, and
    // gives its bytes: they stay valid until the writer writes again or gives
    // its memory back. On failure that memory holds what was written so far.
    std::span<const std::uint8_t> Write(const RubyValue& value);
    // Bytes of memory kept for Write(value).
    std::size_t HeldBytes() const noexcept { return own_size_; }
    // Gives that memory back when it is larger than `most` bytes.
    void GiveBackMemory(std::size_t most) noexcept;

private:
    struct KeySlot {
        const RubyString* key = nullptr;
        std::size_t hash = 0;
        std::int64_t index = 0;
        std::uint32_t generation = 0;  // occupied when equal to generation_
    };

    // Resets the tables and writes the document at at_.
    void WriteDocument(const RubyValue& value);
    // Any value: the leaves are written in place, the containers by a call.
    void WriteValue(const RubyValue& value) {
        switch (value.Kind()) {
            case RubyKind::Nil:
                WriteByte('0');
                return;
            case RubyKind::Bool:
                WriteByte(static_cast<const RubyBool&>(value).Flag() ? 'T' : 'F');
                return;
            case RubyKind::Integer:
                WriteInteger(static_cast<const RubyInteger&>(value));
                return;
            case RubyKind::String:
                WriteString(static_cast<const RubyString&>(value));
                return;
            case RubyKind::Array:
                WriteArray(static_cast<const RubyArray&>(value));
                return;
            case RubyKind::Hash:
                WriteHash(static_cast<const RubyHash&>(value));
                return;
        }
    }
    void WriteArray(const RubyArray& array);
    void WriteHash(const RubyHash& hash);
    void WriteInteger(const RubyInteger& value) {
        const BigInteger& n = value.Value();
        if (n.FitsInt64()) {
            if (const std::int64_t small = *n.ToInt64(); small >= FixnumMin && small <= FixnumMax) {
                Room(10);
                PutByte('i');
                PutLong(small);
                return;
            }
        }
        WriteBignum(n);
    }
    void WriteBignum(const BigInteger& n);
    // A text String short enough for a one-byte length, once E has its
    // symbol (the usual String of a reply), is written here; others by
    // WriteAnyString.
    void WriteString(const RubyString& value) {
        const std::string_view bytes = value.Bytes();
        const RubyEncoding encoding = value.Encoding();
        const bool text = encoding == RubyEncoding::Utf8 || encoding == RubyEncoding::UsAscii;
        if (!text || encoding_flag_ != 0 || bytes.size() >= 123) {
            WriteAnyString(value);
            return;
        }
        ++objects_;
        Room(bytes.size() + 8);
        at_[0] = 'I';
        at_[1] = '"';
        at_[2] = static_cast<std::uint8_t>(bytes.empty() ? 0 : bytes.size() + 5);
        at_ += 3;
        PutBytes(bytes);
        // One instance variable: the symbol E, linked, and true for UTF-8.
        at_[0] = 6;
        at_[1] = ';';
        at_[2] = 0;
        at_[3] = encoding == RubyEncoding::Utf8 ? 'T' : 'F';
        at_ += 4;
    }
    void WriteAnyString(const RubyString& value);
    // A key object already written in this document, in one of the first two
    // slots its hash names, is linked here; every other key by WriteKey.
    void WriteHashKey(const RubyString& key) {
        const std::size_t at = key.HashCode() & key_mask_;
        const KeySlot* slot = &slots_[at];
        if (slot->key != &key || slot->generation != generation_) {
            // The slot after, where a key whose own slot was taken lands most often.
            slot = &slots_[(at + 1) & key_mask_];
            if (slot->key != &key || slot->generation != generation_) {
                WriteKey(key);
                return;
            }
        }
        Room(10);
        PutByte('@');
        PutLong(slot->index);
    }
    void WriteKey(const RubyString& key);
    void WriteSymbol(std::string_view name);
    void WriteEncodingFlag();
    // Fails when the children of a container about to be written would lie
    // deeper than RubyValue::MaxDepth.
    void CheckChildDepth() const {
        if (depth_ + 1 >= RubyValue::MaxDepth) {
            throw RubyValueException(RubyValueException::TooDeep());
        }
    }
    // Makes room for `count` more bytes at at_.
    void Room(std::size_t count) {
        if (static_cast<std::size_t>(end_ - at_) < count) {
            Grow(count);
        }
    }
    void Grow(std::size_t count);
    // Writers of bytes that have room already.
    void PutByte(std::uint8_t b) { *at_++ = b; }
    void PutLong(std::int64_t n) {
        if (n == 0) {
            PutByte(0);
        } else if (n > 0 && n < 123) {
            PutByte(static_cast<std::uint8_t>(n + 5));
        } else if (n > 0 && n < 0x10000) {
            // The lengths and links of a long document.
            at_[0] = n < 0x100 ? 1 : 2;
            at_[1] = static_cast<std::uint8_t>(n);
            at_[2] = static_cast<std::uint8_t>(n >> 8);
            at_ += n < 0x100 ? 2 : 3;
        } else if (n < 0 && n > -124) {
            PutByte(static_cast<std::uint8_t>((n - 5) & 0xFF));
        } else {
            PutLongRest(n);
        }
    }
    void PutLongRest(std::int64_t n);
    // Most Strings of a reply are short: those are copied in at most two
    // loads and two stores of fixed size rather than through memcpy.
    void PutBytes(std::string_view bytes) {
        const char* p = bytes.data();
        const std::size_t n = bytes.size();
        if (n > 16) {
            std::memcpy(at_, p, n);
        } else if (n >= 8) {
            std::uint64_t head, tail;
            std::memcpy(&head, p, 8);
            std::memcpy(&tail, p + n - 8, 8);
            std::memcpy(at_, &head, 8);
            std::memcpy(at_ + n - 8, &tail, 8);
        } else if (n >= 4) {
            std::uint32_t head, tail;
            std::memcpy(&head, p, 4);
            std::memcpy(&tail, p + n - 4, 4);
            std::memcpy(at_, &head, 4);
            std::memcpy(at_ + n - 4, &tail, 4);
        } else if (n > 0) {
            at_[0] = static_cast<std::uint8_t>(p[0]);
            at_[n / 2] = static_cast<std::uint8_t>(p[n / 2]);
            at_[n - 1] = static_cast<std::uint8_t>(p[n - 1]);
        }
        at_ += n;
    }
    void WriteByte(std::uint8_t b) {
        Room(1);
        PutByte(b);
    }
    void WriteLong(std::int64_t n) {
        Room(9);
        PutLong(n);
    }
    void GrowKeys();

    // The sink is sized past what is written while the writer fills it, and
    // cut back to what was written when it is done (or fails). Without one
    // the writer fills its own memory, which is never cleared.
    std::vector<std::uint8_t>* output_ = nullptr;
    std::unique_ptr<std::uint8_t[]> own_;
    std::size_t own_size_ = 0;
    std::uint8_t* at_ = nullptr;
    std::uint8_t* end_ = nullptr;
    std::int64_t encoding_flag_ = -1;  // the symbol index of E, once written
    std::vector<std::string> symbols_;
    std::vector<std::uint8_t> magnitude_;  // of the Integer beyond 64 bits being written
    // The key table, made at the first key written; until then slots_ names
    // one free slot, so that looking a key up needs no test.
    static const KeySlot kNoSlots[1];
    std::vector<KeySlot> keys_;
    const KeySlot* slots_ = kNoSlots;
    std::size_t key_mask_ = 0;  // keys_.size() - 1, or 0 with no table
    std::size_t key_count_ = 0;
    std::uint32_t generation_ = 0;
    std::int64_t objects_ = 0;
    int depth_ = 0;  // containers around the value being written
};

}  // namespace qw
