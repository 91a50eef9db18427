#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyDocument.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// A strict reader of Marshal 4.8 documents. It accepts nil, true, false,
// Integers, Strings in UTF-8, US-ASCII or binary, Arrays and Hashes without
// a default, with object links between them; it refuses everything else
// Marshal can hold, and rejects malformed bytes, with a RubyValueException.
//
// Links make a document a graph: a few bytes can stand for a tree of
// astronomically many values, or one String for gigabytes of text. The
// reader counts the values and the bytes of String the document stands for,
// links counted at the size of what they link to, and refuses one past
// MaxValues or MaxTextBytes, so that walking the result is always bounded.
//
// One reader reads document after document into the same memory (a
// RubyDocument) and keeps its tables, so once it has met its largest
// document a read asks nothing of the heap. Each Read ends the values of the
// one before, unless they were kept (Keep).
// Any thread, one reader per thread; the bridge's runs on the script thread.
class MarshalReader {
public:
    static constexpr std::size_t MaxReservedEntries = 4096;
    static constexpr std::size_t MaxValues = 1000000;
    static constexpr std::uint64_t MaxTextBytes = std::uint64_t{64} << 20;
    static constexpr std::string_view EncodingFlag = "E";
    static constexpr std::string_view EncodingNameIvar = "encoding";

    MarshalReader();
    MarshalReader(const MarshalReader&) = delete;
    MarshalReader& operator=(const MarshalReader&) = delete;

    // The value of a whole document, as a plain handle into the reader's
    // memory: valid until the next Read or until the reader goes.
    RubyRef Read(std::span<const std::uint8_t> bytes);
    // The same, but the handle keeps the document alive by itself, however
    // long it is kept and on whichever thread it is dropped; handles to the
    // values inside it are plain and valid as long as it is.
    RubyRef ReadKept(std::span<const std::uint8_t> bytes);

    // A handle to `value` that keeps the latest document alive; the next Read
    // then starts a new document. A value of no document of this reader (or of
    // an older one) is given as `value.Kept()`.
    RubyRef Keep(const RubyRef& value) const;

    // Bytes of memory the latest document took.
    std::size_t DocumentBytes() const { return document_->Memory().Used(); }

private:
    struct Registered {
        const RubyValue* value;
        std::uint32_t weight;    // how many values it stands for
        std::uint32_t text : 31; // how many bytes of String it stands for (at most MaxTextBytes)
        std::uint32_t open : 1;  // an Array or Hash still being read
    };

    const RubyValue* ReadDump(std::span<const std::uint8_t> bytes);

    std::uint8_t ReadByte() {
        if (position_ >= size_) {
            EndsInside();
        }
        return data_[position_++];
    }
    const std::uint8_t* Take(std::size_t count) {
        if (count > size_ - position_) {
            EndsInside();
        }
        const std::uint8_t* at = data_ + position_;
        position_ += count;
        return at;
    }
    std::int64_t ReadLong() {
        std::int8_t c = static_cast<std::int8_t>(ReadByte());
        if (c == 0) {
            return 0;
        }
        if (c >= 5) {
            return c - 5;
        }
        if (c <= -5) {
            return c + 5;
        }
        return ReadLongRest(c);
    }
    std::int64_t ReadLongRest(std::int8_t c);
    [[noreturn]] static void EndsInside();
    std::size_t ReadCount(std::size_t bytes_each) {
        std::int64_t n = ReadLong();
        if (static_cast<std::uint64_t>(n) > 0x7FFFFFFF ||
            static_cast<std::uint64_t>(n) * bytes_each > size_ - position_) {
            NamesTooMany(n);
        }
        return static_cast<std::size_t>(n);
    }
    std::string_view ReadBytes() {
        std::size_t count = ReadCount(1);
        return {reinterpret_cast<const char*>(Take(count)), count};
    }

    const RubyValue* ReadValue() {
        Enter();
        std::size_t at = position_;
        const RubyValue* value = ReadTyped(ReadByte(), at);
        Leave();
        return value;
    }
    const RubyValue* ReadTyped(std::uint8_t type, std::size_t at);
    RubyString* ReadString();
    const RubyValue* ReadBignum();
    const RubyValue* ReadArray();
    const RubyValue* ReadHash();
    const RubyValue* ReadLink();
    const RubyValue* ReadWithIvars();
    std::size_t ReadSymbol();
    std::size_t ReadSymbolBody();
    std::size_t EarlierSymbol(std::size_t index);
    // A symbol's name as text, for messages.
    std::string SymbolText(std::size_t index) const;

    void Register(const RubyValue* value, std::uint32_t text = 0) {
        objects_.push_back(Registered{value, 1, text, 0});
    }
    void CountValues(std::size_t count) {
        values_ += count;
        if (values_ > MaxValues) {
            TooManyValues();
        }
    }
    void CountText(std::uint64_t bytes) {
        text_ += bytes;
        if (text_ > MaxTextBytes) {
            TooMuchText();
        }
    }
    [[noreturn]] static void TooManyValues();
    [[noreturn]] static void TooMuchText();
    [[noreturn]] void NamesTooMany(std::int64_t n) const;
    // Every type byte the reader refuses or does not know.
    [[noreturn]] __attribute__((noinline)) void ReadRefused(std::uint8_t type, std::size_t at);
    void Enter() {
        if (++depth_ > RubyValue::MaxDepth) {
            TooDeep();
        }
    }
    void Leave() { --depth_; }
    [[noreturn]] static void TooDeep();

    [[noreturn]] static void Broken(const std::string& reason);
    [[noreturn]] static void Refuse(std::string_view what);

    std::shared_ptr<RubyDocument> document_;
    RubyDocument* values_in_ = nullptr;  // document_ while it reads
    // The document's own copy of the bytes: Strings point into it.
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
    // Names of the symbols met, as their bytes in data_.
    std::vector<std::string_view> symbols_;
    std::vector<Registered> objects_;
    std::size_t values_ = 0;
    std::uint64_t text_ = 0;  // bytes of String so far, links counted at what they link to
    std::size_t encoding_flag_ = SIZE_MAX;  // index of the symbol E, once met
    int depth_ = 0;
};

}  // namespace qw
