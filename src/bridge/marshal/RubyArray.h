#pragma once

#include <memory_resource>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw {

// An ordered list of values.
// A value: made on one thread, only read once another thread can see it.
class RubyArray final : public RubyValue {
public:
    static constexpr RubyKind kKind = RubyKind::Array;

    RubyArray() : RubyValue(kKind) {}
    explicit RubyArray(std::size_t capacity);
    // Elements kept in the given memory, which must outlive the Array.
    RubyArray(std::size_t capacity, std::pmr::memory_resource* memory);
    RubyArray(std::initializer_list<RubyRef> items);
    template <class It>
    RubyArray(It first, It last) : RubyValue(kKind) {
        for (; first != last; ++first) {
            Add(*first);
        }
    }

    static std::shared_ptr<RubyArray> Make(std::size_t capacity = 0) {
        return std::make_shared<RubyArray>(capacity);
    }
    static std::shared_ptr<RubyArray> Of(std::initializer_list<RubyRef> items) {
        return std::make_shared<RubyArray>(items);
    }

    std::size_t Count() const { return items_.size(); }
    // Throws std::out_of_range outside 0 to Count() - 1.
    const RubyRef& operator[](std::size_t index) const;
    // Appends; an empty handle is a programming error (std::invalid_argument).
    void Add(RubyRef item);
    void Reserve(std::size_t capacity) { items_.reserve(capacity); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    std::string KindName() const override { return "an Array"; }
    void AppendText(std::string& out) const override;
    bool Equals(const RubyValue& other) const override;
    std::size_t HashCode() const override;
    std::optional<std::string> FindRefusal(int depth) const override;

private:
    friend class MarshalReader;  // appends plain handles into its document

    std::pmr::vector<RubyRef> items_{std::pmr::new_delete_resource()};
};

}  // namespace qw
