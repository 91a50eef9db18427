#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qw {

// A set of row indexes (headings, disabled rows, value rows), kept sorted so that asking about a
// row is a binary search and allocates nothing. A plain value, used on the script thread.
class RowSet {
public:
    RowSet() = default;
    // The rows given, in any order and with repeats.
    explicit RowSet(std::vector<int32_t> rows) : rows_(std::move(rows)) {
        std::sort(rows_.begin(), rows_.end());
        rows_.erase(std::unique(rows_.begin(), rows_.end()), rows_.end());
    }

    bool Contains(int64_t row) const {
        return row >= INT32_MIN && row <= INT32_MAX &&
               std::binary_search(rows_.begin(), rows_.end(), static_cast<int32_t>(row));
    }
    bool Empty() const { return rows_.empty(); }
    std::size_t Count() const { return rows_.size(); }
    // Ascending.
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }

    bool operator==(const RowSet&) const = default;

private:
    std::vector<int32_t> rows_;
};

}  // namespace qw
