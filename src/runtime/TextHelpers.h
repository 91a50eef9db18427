#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qw {

// Text is held as UTF-8 in std::string. These helpers count, cut and compare it the way the scripts'
// side sees text: in UTF-16 code units. Ill-formed UTF-8 is read as U+FFFD, one for each maximal
// ill-formed subsequence, and unpaired surrogates in UTF-16 become U+FFFD as well.
// Any thread: it keeps no state of its own.
class TextHelpers {
public:
    static constexpr char32_t Replacement = U'\uFFFD';

    // The code point starting at byte `pos` of `text`; advances `pos` past it. An ill-formed sequence
    // gives Replacement and advances past its maximal subpart (at least one byte). `pos` must be
    // below text.size().
    static char32_t NextCodePoint(std::string_view text, std::size_t& pos);

    // Appends the UTF-8 form of `code_point`; surrogates and values past U+10FFFF append Replacement.
    static void AppendUtf8(std::string& out, char32_t code_point);

    // `text` with every ill-formed sequence replaced by U+FFFD; well-formed text comes back unchanged.
    static std::string ToValidUtf8(std::string_view text);
    static bool IsValidUtf8(std::string_view text);

    static std::u16string Utf8ToUtf16(std::string_view text);
    static std::string Utf16ToUtf8(std::u16string_view text);

    // Number of UTF-16 code units of `text` (a code point past U+FFFF counts two).
    static std::size_t Utf16Length(std::string_view text);

    // The longest prefix of `text` of at most `units` UTF-16 code units that ends on a code point
    // boundary, so a surrogate pair is never split. The prefix's bytes are those of `text`.
    static std::string_view CutUtf16(std::string_view text, std::size_t units);

    // Ordinal comparison by UTF-16 code units: negative, 0 or positive. (This differs from byte order
    // for code points past U+FFFF against U+E000..U+FFFF.)
    static int CompareOrdinal(std::string_view a, std::string_view b);

    // Ordinal comparison after simple case folding of every code point.
    static int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b);
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
        return CompareOrdinalIgnoreCase(a, b) == 0;
    }

    // Unicode white space: separators (Zs, Zl, Zp), U+0009..U+000D and U+0085.
    static bool IsWhiteSpace(char32_t code_point);
    // `text` without leading and trailing Unicode white space.
    static std::string_view Trim(std::string_view text);

    // Simple case folding of one code point (one code point in, one out).
    static char32_t FoldCase(char32_t code_point);

    // Upper and lower case by the simple one-to-one mappings; the result is well-formed UTF-8. Neither
    // depends on the system's locale.
    static std::string ToUpper(std::string_view text);
    static std::string ToLower(std::string_view text);

    // Whether `given`, without its surrounding white space, equals `stored` ignoring letter case.
    // `stored` is compared as it is, white space included.
    static bool MatchesTrimmed(std::string_view given, std::string_view stored) {
        return EqualsIgnoreCase(Trim(given), stored);
    }

    // A letter (Lu, Ll, Lt, Lm, Lo) or a decimal digit (Nd) of any script.
    static bool IsLetterOrDigit(char32_t code_point);
};

}  // namespace qw
