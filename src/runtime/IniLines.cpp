/*
 * Keeps the pairs in a vector, in insertion order, beside a hash index from key to position. Set
 * and Remove must change both together, or Find would return another key's value.
 */
#include "runtime/IniLines.h"

namespace qw {

const std::string* IniLines::Find(std::string_view key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &pairs_[found->second].second;
}

void IniLines::Set(std::string_view key, std::string_view value) {
    auto found = index_.find(key);
    if (found != index_.end()) {
        pairs_[found->second].second.assign(value);
        return;
    }
    pairs_.emplace_back(std::string(key), std::string(value));
    index_.emplace(std::string(key), pairs_.size() - 1);
}

bool IniLines::Remove(std::string_view key) {
    auto found = index_.find(key);
    if (found == index_.end()) {
        return false;
    }
    const std::size_t at = found->second;
    index_.erase(found);
    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(at));
    // Pairs behind the erased one moved down: after removing position 1, position 2 becomes 1.
    for (auto& [name, place] : index_) {
        if (place > at) {
            --place;
        }
    }
    return true;
}

}  // namespace qw
