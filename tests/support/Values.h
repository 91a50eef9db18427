#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyValue.h"

namespace qw::test {

// Builders of the values and envelopes the bridge exchanges with the scripts.

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::vector<std::uint8_t> Dump(const RubyRef& value) {
    return RubyMarshal::Write(value);
}

// The value of the first `length` bytes of `buffer`.
inline RubyRef Load(const std::vector<std::uint8_t>& buffer, std::int32_t length) {
    return RubyMarshal::Read(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(length)));
}

inline RubyRef Array(std::initializer_list<RubyRef> items) {
    return RubyArray::Of(items);
}

// A Hash of UTF-8 keys, in the order given.
inline RubyRef Hash(std::initializer_list<std::pair<std::string_view, RubyRef>> pairs) {
    auto hash = RubyHash::Make(pairs.size());
    for (const auto& [key, value] : pairs) {
        hash->Set(key, value);
    }
    return hash;
}

inline RubyRef OkEnvelope(const RubyRef& value) {
    return Hash({{"ok", true}, {"value", value}});
}

inline RubyRef ErrorEnvelope(std::string_view code, std::string_view text) {
    return Hash({{"ok", false}, {"error", code}, {"text", text}});
}

// Arrays nested `levels` deep, the outer one included, around nothing.
inline RubyRef NestedArrays(int levels) {
    RubyRef inner = RubyArray::Make();
    for (int i = 1; i < levels; ++i) {
        inner = RubyArray::Of({inner});
    }
    return inner;
}

}  // namespace qw::test
