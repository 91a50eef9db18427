#pragma once

#include <memory_resource>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw {

// Key/value pairs in insertion order, found by key under Ruby equality.
// Small Hashes (the usual reply) are searched in order; larger ones keep an
// index from key to position.
// A value: made on one thread, only read once another thread can see it.
class RubyHash final : public RubyValue {
public:
    static constexpr RubyKind kKind = RubyKind::Hash;
    using Pair = std::pair<RubyRef, RubyRef>;

    RubyHash() : RubyValue(kKind) {}
    explicit RubyHash(std::size_t capacity);
    // Pairs and index kept in the given memory, which must outlive the Hash.
    RubyHash(std::size_t capacity, std::pmr::memory_resource* memory);

    static std::shared_ptr<RubyHash> Make(std::size_t capacity = 0) {
        return std::make_shared<RubyHash>(capacity);
    }

    std::size_t Count() const { return pairs_.size(); }
    std::vector<RubyRef> Keys() const;

    // The value under the key, or nil when the key is missing. The text
    // overload looks for the UTF-8 String of that text without making one.
    const RubyRef& operator[](const RubyRef& key) const;
    const RubyRef& operator[](std::string_view key) const;
    const RubyRef& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    const RubyRef& operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }

    // Replaces the value of an equal key in place (the pair keeps its
    // position and first key object), else appends.
    void Set(RubyRef key, RubyRef value);
    // Appends a new pair; an equal key present fails with
    // std::invalid_argument "The Hash already has the key {key}.".
    void Add(RubyRef key, RubyRef value);
    bool TryGetValue(const RubyRef& key, RubyRef& value) const;
    bool ContainsKey(const RubyRef& key) const;
    void Reserve(std::size_t capacity);

    auto begin() const { return pairs_.begin(); }
    auto end() const { return pairs_.end(); }

    std::string KindName() const override { return "a Hash"; }
    void AppendText(std::string& out) const override;
    bool Equals(const RubyValue& other) const override;
    std::size_t HashCode() const override { return pairs_.size(); }
    std::optional<std::string> FindRefusal(int depth) const override;

private:
    friend class MarshalReader;  // appends keys it knows to be new
    friend class RubyKeeper;     // the same, when it copies a Hash

    static constexpr std::size_t kIndexFrom = 9;  // pairs before an index pays off

    std::ptrdiff_t Find(const RubyValue& key) const;
    std::ptrdiff_t FindText(std::string_view key) const;
    void Append(RubyRef key, RubyRef value);
    void Rebuild(std::size_t slots);
    static void CheckArgument(const RubyRef& ref, const char* name);

    std::pmr::vector<Pair> pairs_{std::pmr::new_delete_resource()};
    // Open-addressing index: position + 1 in pairs_, 0 for a free slot.
    std::pmr::vector<std::uint32_t> places_{std::pmr::new_delete_resource()};
};

}  // namespace qw
