/*
 * Keeps an Array's elements in order and answers the questions RubyValue asks of a container by
 * asking each element in turn. Text, equality and the refusal check recurse through the elements'
 * own methods, so nested containers are covered. The recursion relies on Add having kept empty
 * handles out of the list.
 */
#include "bridge/marshal/RubyArray.h"

#include <stdexcept>

namespace qw {

RubyArray::RubyArray(std::size_t capacity) : RubyValue(kKind) {
    items_.reserve(capacity);
}

RubyArray::RubyArray(std::size_t capacity, std::pmr::memory_resource* memory)
    : RubyValue(kKind), items_(memory) {
    items_.reserve(capacity);
}

RubyArray::RubyArray(std::initializer_list<RubyRef> items) : RubyValue(kKind) {
    items_.reserve(items.size());
    for (const RubyRef& item : items) {
        // Going through Add refuses an empty handle here too, which the methods below would
        // otherwise dereference.
        Add(item);
    }
}

const RubyRef& RubyArray::operator[](std::size_t index) const {
    if (index >= items_.size()) {
        throw std::out_of_range("The index " + std::to_string(index) + " lies outside the Array of " +
                                std::to_string(items_.size()) + " elements.");
    }
    return items_[index];
}

void RubyArray::Add(RubyRef item) {
    if (!item) {
        throw std::invalid_argument("The argument item is missing.");
    }
    items_.push_back(std::move(item));
}

void RubyArray::AppendText(std::string& out) const {
    out += '[';
    bool first = true;
    for (const RubyRef& item : items_) {
        if (!first) {
            out += ", ";
        }
        first = false;
        item->AppendText(out);
    }
    out += ']';
}

bool RubyArray::Equals(const RubyValue& other) const {
    if (other.Kind() != kKind) {
        return false;
    }
    const RubyArray& a = static_cast<const RubyArray&>(other);
    if (&a == this) {
        return true;
    }
    if (a.items_.size() != items_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!(items_[i] == a.items_[i])) {
            return false;
        }
    }
    return true;
}

// Mixes in only the count and the first element, so the cost does not grow with length. [1, 2] and
// [1, 3] share a hash and Equals tells them apart; an empty Array gives 0.
std::size_t RubyArray::HashCode() const {
    std::size_t h = items_.size() * 0x9e3779b97f4a7c15ull;
    if (!items_.empty()) {
        h ^= items_[0]->HashCode() + 0x7f4a7c15 + (h << 6) + (h >> 2);
    }
    return h;
}

std::optional<std::string> RubyArray::FindRefusal(int depth) const {
    if (depth >= MaxDepth) {
        return RubyValueException::TooDeep();
    }
    for (const RubyRef& item : items_) {
        // The first refusal found ends the walk.
        if (std::optional<std::string> refusal = item->FindRefusal(depth + 1)) {
            return refusal;
        }
    }
    return std::nullopt;
}

}  // namespace qw
