#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "bridge/marshal/ValueArena.h"

namespace qw {

// A strict reader of one Marshal 4.8 document. It accepts nil, true, false,
// Integers, Strings in UTF-8, US-ASCII or binary, Arrays and Hashes without
// a default, with object links between them; it refuses everything else
// Marshal can hold, and rejects malformed bytes, with a RubyValueException.
//
// Links make a document a graph: a few bytes can stand for a tree of
// astronomically many values. The reader counts the values the document
// stands for, links counted at the size of what they link to, and refuses
// one past MaxValues, so that walking the result is always bounded.
// Any thread, one reader per thread; the bridge's runs on the script thread.
class MarshalReader {
public:
    static constexpr std::size_t MaxReservedEntries = 4096;
    static constexpr std::size_t MaxValues = 1000000;
    static constexpr std::string_view EncodingFlag = "E";
    static constexpr std::string_view EncodingNameIvar = "encoding";

    explicit MarshalReader(std::span<const std::uint8_t> data);
    ~MarshalReader();
    MarshalReader(const MarshalReader&) = delete;
    MarshalReader& operator=(const MarshalReader&) = delete;

    // The value of the whole document.
    RubyRef ReadDump();

private:
    std::uint8_t ReadByte() {
        if (position_ >= data_.size()) {
            EndsInside();
        }
        return data_[position_++];
    }
    const std::uint8_t* Take(std::size_t count);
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
    std::size_t ReadCount(std::size_t bytes_each);
    std::string_view ReadBytes();

    RubyRef ReadValue();
    RubyRef ReadTyped(std::uint8_t type, std::size_t at);
    RubyRef ReadString();
    RubyRef ReadBignum();
    RubyRef ReadArray();
    RubyRef ReadHash();
    RubyRef ReadLink();
    RubyRef ReadWithIvars();
    std::size_t ReadSymbol();
    std::size_t ReadSymbolBody();
    std::size_t EarlierSymbol(std::size_t index);

    void Register(RubyRef value) { objects_.push_back(Registered{std::move(value), 1, false}); }
    void CountValues(std::size_t count) {
        values_ += count;
        if (values_ > MaxValues) {
            TooManyValues();
        }
    }
    [[noreturn]] static void TooManyValues();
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

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    // A registered value, how many values it stands for, and whether it is
    // an Array or Hash still being read.
    struct Registered {
        RubyRef value;
        std::uint32_t weight;
        bool open;
    };

    template <class T, class... Args>
    std::shared_ptr<T> Make(Args&&... args);

    ValueArena* arena_;
    std::vector<std::string> symbols_;
    std::vector<Registered> objects_;
    std::size_t values_ = 0;
    std::size_t encoding_flag_ = SIZE_MAX;  // index of the symbol E, once met
    int depth_ = 0;
};

}  // namespace qw
