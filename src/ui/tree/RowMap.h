#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qw {

// A number for some row indexes (the toggle state or box end of a row), kept sorted by row so that
// looking a row up is a binary search and allocates nothing. A plain value, used on the script
// thread.
class RowMap {
public:
    using Entry = std::pair<int32_t, int32_t>;  // row, number

    // Sets the row's number, replacing an earlier one.
    void Set(int32_t row, int32_t number) {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), row,
                                   [](const Entry& e, int32_t r) { return e.first < r; });
        if (at != entries_.end() && at->first == row) {
            at->second = number;
        } else {
            entries_.insert(at, Entry{row, number});
        }
    }

    std::optional<int32_t> Find(int64_t row) const {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), row,
                                   [](const Entry& e, int64_t r) { return e.first < r; });
        if (at == entries_.end() || at->first != row) {
            return std::nullopt;
        }
        return at->second;
    }
    bool Empty() const { return entries_.empty(); }
    std::size_t Count() const { return entries_.size(); }
    // By ascending row.
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const RowMap&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace qw
