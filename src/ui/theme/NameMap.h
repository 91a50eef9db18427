#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qw {

// Values under names, kept in the order the names were first set and found by exact comparison
// (letter case included). Setting a name again replaces its value in place. Script thread only,
// like the theme model that holds these.
template <class T>
class NameMap {
public:
    using Entry = std::pair<std::string, T>;

    const T* Find(std::string_view name) const {
        const std::size_t at = IndexOf(name);
        return at == kNone ? nullptr : &entries_[at].second;
    }
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }

    void Set(std::string name, T value) {
        if (const std::size_t at = IndexOf(name); at != kNone) {
            entries_[at].second = std::move(value);
            return;
        }
        entries_.emplace_back(std::move(name), std::move(value));
        if (entries_.size() > kIndexFrom) {
            if (index_.empty()) {
                for (std::size_t i = 0; i < entries_.size(); ++i) {
                    index_.emplace(entries_[i].first, i);
                }
            } else {
                index_.emplace(entries_.back().first, entries_.size() - 1);
            }
        }
    }

    std::size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Equal when they hold the same names with equal values in the same order.
    friend bool operator==(const NameMap& a, const NameMap& b) { return a.entries_ == b.entries_; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    // Small maps (the usual case) are searched in order; larger ones keep an index.
    static constexpr std::size_t kIndexFrom = 8;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t IndexOf(std::string_view name) const {
        if (entries_.size() <= kIndexFrom) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].first == name) {
                    return i;
                }
            }
            return kNone;
        }
        auto found = index_.find(name);
        return found == index_.end() ? kNone : found->second;
    }

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_;
};

}  // namespace qw
