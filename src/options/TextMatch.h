#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qw {

// Searching text for the scripts, ignoring case: both sides are mapped to
// upper case with the locale-independent one-to-one mappings and compared
// code point by code point. No accent or width folding takes place.
// Any thread: it keeps no state of its own.
class TextMatch {
public:
    // A typed text made ready to test many words against.
    class Typed {
    public:
        explicit Typed(std::string_view typed);
        bool Empty() const { return upper_.empty(); }
        // Whether a word contains the typed text and is not equal to it.
        bool Keeps(std::string_view word) const;

    private:
        std::u32string upper_;
        std::vector<std::size_t> border_;
        // The typed text's upper-case bytes when it is ASCII: an ASCII word is
        // then searched byte by byte, upper-casing as it goes.
        std::string ascii_upper_;
        bool ascii_ = false;
    };

    // The words that contain `typed` without being equal to it, in the given
    // order; none for an empty `typed`.
    static std::vector<std::string> Matches(std::string_view typed, std::span<const std::string> words);
    // Where `part` occurs in `text`, left to right without overlaps, as
    // (start, length) in UTF-16 code units of `text`; none for an empty part.
    static std::vector<std::pair<int32_t, int32_t>> Places(std::string_view text, std::string_view part);

    // The upper-case code points of a text.
    static std::u32string Upper(std::string_view text);

private:
    // Knuth-Morris-Pratt: border[i] is the length of the longest proper
    // border of wanted[0..i]. Searching with it is linear in both lengths,
    // whatever the scripts send.
    static std::vector<std::size_t> Borders(const std::u32string& wanted);
    static std::size_t Find(const std::u32string& text, std::size_t from, const std::u32string& wanted,
                            const std::vector<std::size_t>& border);
    // Find over ASCII text, upper-casing it on the way; `wanted` is upper case.
    static std::size_t FindAscii(std::string_view text, std::size_t from, std::string_view wanted,
                                 const std::vector<std::size_t>& border);
};

}  // namespace qw
