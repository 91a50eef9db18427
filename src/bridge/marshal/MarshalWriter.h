#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw {

// Writes values as Marshal 4.8 documents into a caller-owned, reusable byte
// sink. Strings with a text encoding carry it as Ruby does (the instance
// variable E); a String used again as a Hash key is written as a link to
// its first use. One writer may write many documents; its tables are reset
// for each without giving back their memory.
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

private:
    struct KeySlot {
        const RubyString* key = nullptr;
        std::size_t hash = 0;
        std::int64_t index = 0;
        std::uint32_t generation = 0;  // occupied when equal to generation_
    };

    void WriteValue(const RubyValue& value);
    void WriteInteger(const RubyInteger& value);
    void WriteString(const RubyString& value);
    void WriteKey(const RubyString& key);
    void WriteSymbol(std::string_view name);
    void WriteLong(std::int64_t n);
    void WriteByte(std::uint8_t b) { output_->push_back(b); }
    void GrowKeys();

    std::vector<std::uint8_t>* output_ = nullptr;
    std::vector<std::string> symbols_;
    std::vector<KeySlot> keys_;
    std::size_t key_count_ = 0;
    std::uint32_t generation_ = 0;
    std::int64_t objects_ = 0;
    int depth_ = 0;
};

}  // namespace qw
