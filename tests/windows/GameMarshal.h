#pragma once

#include <ostream>
#include <string>
#include <vector>

// The Windows drivers' own reader of the Marshal 4.8 bytes the bridge answers with, the subset the
// game's scripts meet: kept apart from the library's codec, so a fault there cannot hide itself.
namespace driver {

struct Value {
    enum class Kind { Nil, True, False, Int, String, Array, Hash };
    Kind kind = Kind::Nil;
    long long number = 0;
    std::string bytes;
    std::string encoding;      // "UTF-8", "US-ASCII", another name, or empty for binary
    std::vector<Value> items;  // an Array's elements; a Hash's keys and values in turns

    bool operator==(const Value&) const = default;

    bool IsText(const std::string& text) const {
        return kind == Kind::String && encoding == "UTF-8" && bytes == text;
    }
    // The value of a Hash under a UTF-8 String key, or null.
    const Value* Get(const std::string& key) const;
    // A Hash's keys in order ("?" for a key that is no String).
    std::vector<std::string> Keys() const;
};

// The value of a whole Marshal document; throws std::runtime_error on bytes the bridge never answers.
Value Decode(const std::string& bytes);

// The value as Marshal 4.8 in the form the bridge writes: every repeated Hash key a link to the first
// key of that text, no other links (the twin of QW::ModsSession::Canonical in e2e/mods_session.rb).
std::string Encode(const Value& v);

std::string Describe(const Value& v);

// How gtest shows a value in a failure.
void PrintTo(const Value& v, std::ostream* os);

}  // namespace driver
