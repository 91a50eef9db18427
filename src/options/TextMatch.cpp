/*
 * Finds text regardless of case by upper-casing both sides and running one Knuth-Morris-Pratt
 * search. When both sides are ASCII the search works directly on bytes; otherwise both are decoded
 * to code points first. Matches prepares the typed text once as a Typed and tests each word
 * against it, while Places repeats the search from the end of each hit and translates hits to
 * UTF-16 positions.
 */
#include "options/TextMatch.h"

#include <utf8proc.h>

#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Maps one code point to exactly one, so an index into the upper-cased text is also an index into
// the original's code points.
char32_t UpperOf(char32_t point) {
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(point)));
}

// The upper case of an ASCII byte, as the case tables map it.
inline char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Every byte of a multi-byte UTF-8 sequence has its top bit set, so OR-ing all bytes together
// shows whether there is one. Empty text counts as ASCII.
bool IsAscii(std::string_view text) {
    unsigned char any = 0;
    for (char c : text) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

}  // namespace

std::u32string TextMatch::Upper(std::string_view text) {
    std::u32string upper;
    // The byte count is an upper bound, as a code point takes at least one byte.
    upper.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        upper.push_back(UpperOf(TextHelpers::NextCodePoint(text, at)));
    }
    return upper;
}

namespace {

// A template so that byte strings and code point strings share it. "ABAB" gives 0, 0, 1, 2: after
// the last B, the "AB" at the end is also the beginning.
template <class Text>
std::vector<std::size_t> BordersOf(const Text& wanted) {
    std::vector<std::size_t> border(wanted.size(), 0);
    std::size_t k = 0;
    for (std::size_t i = 1; i < wanted.size(); ++i) {
        // On a mismatch, tries the next shorter border instead of starting over.
        while (k > 0 && wanted[i] != wanted[k]) {
            k = border[k - 1];
        }
        if (wanted[i] == wanted[k]) {
            ++k;
        }
        border[i] = k;
    }
    return border;
}

}  // namespace

std::vector<std::size_t> TextMatch::Borders(const std::u32string& wanted) {
    return BordersOf(wanted);
}

// `wanted` must not be empty; Keeps and Places rule that out before searching. `k` counts the
// points matched so far and `i` never moves back. For "AAB" in "AAAB", the third A fails against
// B, `k` drops from 2 to 1 and rises to 2 again, and the B completes the match at 3 + 1 - 3 = 1.
std::size_t TextMatch::Find(const std::u32string& text, std::size_t from, const std::u32string& wanted,
                            const std::vector<std::size_t>& border) {
    std::size_t k = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        while (k > 0 && text[i] != wanted[k]) {
            k = border[k - 1];
        }
        if (text[i] == wanted[k]) {
            ++k;
        }
        if (k == wanted.size()) {
            return i + 1 - k;
        }
    }
    return std::u32string::npos;
}

std::size_t TextMatch::FindAscii(std::string_view text, std::size_t from, std::string_view wanted,
                                 const std::vector<std::size_t>& border) {
    std::size_t k = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = AsciiUpper(text[i]);
        while (k > 0 && c != wanted[k]) {
            k = border[k - 1];
        }
        if (c == wanted[k]) {
            ++k;
        }
        if (k == wanted.size()) {
            return i + 1 - k;
        }
    }
    return std::string_view::npos;
}

// `border_` is computed from `upper_`, so `upper_` must stay declared before it. For ASCII text
// the same borders serve the byte search, since bytes and code points then have equal indexes.
TextMatch::Typed::Typed(std::string_view typed) : upper_(Upper(typed)), border_(Borders(upper_)) {
    ascii_ = IsAscii(typed);
    if (ascii_) {
        ascii_upper_.reserve(typed.size());
        for (char c : typed) {
            ascii_upper_ += AsciiUpper(c);
        }
    }
}

bool TextMatch::Typed::Keeps(std::string_view word) const {
    if (upper_.empty()) {
        return false;
    }
    // Both sides must be ASCII: some other letters have an ASCII capital, such as the dotless i,
    // so a non-ASCII word can still contain an ASCII typed text.
    if (ascii_ && IsAscii(word)) {
        // One byte a code point on both sides.
        return word.size() > ascii_upper_.size() &&
               FindAscii(word, 0, ascii_upper_, border_) != std::string_view::npos;
    }
    const std::u32string upper = Upper(word);
    if (upper.size() <= upper_.size()) {
        // A word no longer than the typed text contains it only by being equal.
        return false;
    }
    return Find(upper, 0, upper_, border_) != std::u32string::npos;
}

std::vector<std::string> TextMatch::Matches(std::string_view typed, std::span<const std::string> words) {
    std::vector<std::string> kept;
    const Typed ready(typed);
    if (ready.Empty()) {
        return kept;
    }
    for (const std::string& word : words) {
        if (ready.Keeps(word)) {
            kept.push_back(word);
        }
    }
    return kept;
}

std::vector<std::pair<int32_t, int32_t>> TextMatch::Places(std::string_view text, std::string_view part) {
    std::vector<std::pair<int32_t, int32_t>> places;
    if (part.empty()) {
        return places;
    }
    if (IsAscii(text) && IsAscii(part)) {
        // Positions are byte indexes, lengths byte counts.
        std::string wanted;
        wanted.reserve(part.size());
        for (char c : part) {
            wanted += AsciiUpper(c);
        }
        const std::vector<std::size_t> border = BordersOf(wanted);
        // Continues behind each hit, so "aa" in "aaa" is found once, at 0. `wanted` is not empty,
        // so `from` grows with every hit and the loop ends.
        for (std::size_t from = 0;;) {
            const std::size_t found = FindAscii(text, from, wanted, border);
            if (found == std::string_view::npos) {
                return places;
            }
            places.emplace_back(static_cast<int32_t>(found), static_cast<int32_t>(wanted.size()));
            from = found + wanted.size();
        }
    }
    const std::u32string wanted = Upper(part);
    // The upper-case points of the text, and the UTF-16 position of each.
    std::u32string upper;
    std::vector<int32_t> units;
    upper.reserve(text.size());
    units.reserve(text.size() + 1);
    int32_t unit = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t point = TextHelpers::NextCodePoint(text, at);
        units.push_back(unit);
        // A point above 0xFFFF takes two UTF-16 units. If such a point is followed by "ab",
        // `units` is 0, 2, 3 and a hit on "b" at point 2 is reported at 3.
        unit += point > 0xFFFF ? 2 : 1;
        upper.push_back(UpperOf(point));
    }
    const int32_t length = static_cast<int32_t>(TextHelpers::Utf16Length(part));
    const std::vector<std::size_t> border = Borders(wanted);
    std::size_t from = 0;
    while (true) {
        const std::size_t found = Find(upper, from, wanted, border);
        if (found == std::u32string::npos) {
            return places;
        }
        places.emplace_back(units[found], length);
        from = found + wanted.size();
    }
}

}  // namespace qw
