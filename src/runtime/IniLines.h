#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qw {

// The key=value lines of an ini file: an insertion-ordered map whose keys are
// compared byte for byte. Setting a key that is present keeps its place.
// A value: made on one thread, only read once another thread can see it.
class IniLines {
public:
    using Pair = std::pair<std::string, std::string>;

    IniLines() = default;

    // The value of `key`, or null when it is absent. The pointer stays valid
    // until the lines are changed.
    const std::string* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    // Sets `key` to `value`: a present key keeps its place, a new one goes last.
    void Set(std::string_view key, std::string_view value);

    // Removes `key`; answers whether it was there.
    bool Remove(std::string_view key);

    const std::vector<Pair>& Pairs() const noexcept { return pairs_; }
    std::size_t Size() const noexcept { return pairs_.size(); }
    bool Empty() const noexcept { return pairs_.empty(); }

    bool operator==(const IniLines& other) const { return pairs_ == other.pairs_; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    std::vector<Pair> pairs_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

}  // namespace qw
