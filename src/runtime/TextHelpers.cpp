/*
 * Decodes, encodes, compares and maps UTF-8 text one code point at a time. NextCodePoint is the
 * shared decoder: it moves a position forward and reports ill-formed bytes as Replacement, so
 * loops built on it always end and need no error path. AppendUtf8 is its counterpart for output,
 * and MapEach joins the two around a mapping function. Comparisons follow UTF-16 order, and
 * lengths can be counted in UTF-16 units without converting the text. Character classes and case
 * beyond ASCII come from utf8proc.
 */
#include "runtime/TextHelpers.h"

#include <algorithm>

#include <utf8proc.h>

namespace qw {

namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Sort key that orders code points as their UTF-16 code units do: U+E000..U+FFFF come after every
// supplementary code point, whose lead surrogates lie below them.
char32_t Utf16OrderKey(char32_t code_point) {
    // U+E000 becomes 0x11E000, above the highest code point 0x10FFFF, so it sorts after U+1F600,
    // whose first UTF-16 unit is D83D. Order within the moved block is unchanged.
    return code_point >= 0xE000 && code_point <= 0xFFFF ? code_point + 0x110000 : code_point;
}

// Returns -1, 0 or 1 at the first pair of mapped code points that differ. The map must keep ASCII
// within ASCII, since the fast path compares its results without Utf16OrderKey. Ill-formed
// sequences decode to Replacement, so two different ones compare as equal.
template <typename Map>
int CompareMapped(std::string_view a, std::string_view b, Map map) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // ASCII on both sides, the usual case: no decoding, and the order key is the byte itself.
        const auto p = static_cast<unsigned char>(a[i]);
        const auto q = static_cast<unsigned char>(b[j]);
        if (p < 0x80 && q < 0x80) {
            const char32_t x = map(p);
            const char32_t y = map(q);
            if (x != y) {
                return x < y ? -1 : 1;
            }
            ++i;
            ++j;
            continue;
        }
        char32_t x = Utf16OrderKey(map(TextHelpers::NextCodePoint(a, i)));
        char32_t y = Utf16OrderKey(map(TextHelpers::NextCodePoint(b, j)));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // One text is used up and all before was equal, so the longer one sorts last: "ab" comes
    // before "abc".
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

template <typename Map>
std::string MapEach(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        TextHelpers::AppendUtf8(out, map(TextHelpers::NextCodePoint(text, pos)));
    }
    return out;
}

}  // namespace

// Needs pos < text.size(), since the lead byte is read unchecked. Moves pos by at least one byte
// even on ill-formed input, which is what lets the callers' loops finish.
char32_t TextHelpers::NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The allowed range of the second byte depends on the lead byte; later bytes are 80..BF.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    std::size_t length = 0;
    char32_t value = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; they end in
    // the last branch with the stray continuation bytes.
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0F;
        // After E0 a second byte below A0 would be an overlong form of a value under U+0800; after
        // ED one above 9F would give a surrogate, U+D800 to U+DFFF.
        if (lead == 0xE0) {
            second_low = 0xA0;
        } else if (lead == 0xED) {
            second_high = 0x9F;
        }
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07;
        // After F0 a second byte below 90 would encode a value under U+10000; after F4 one above
        // 8F would pass U+10FFFF.
        if (lead == 0xF0) {
            second_low = 0x90;
        } else if (lead == 0xF4) {
            second_high = 0x8F;
        }
    } else {
        ++pos;
        return Replacement;
    }
    std::size_t at = pos + 1;
    for (std::size_t k = 1; k < length; ++k, ++at) {
        if (at >= text.size()) {
            pos = at;
            return Replacement;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool fits = k == 1 ? InRange(byte, second_low, second_high) : InRange(byte, 0x80, 0xBF);
        if (!fits) {
            // The byte that does not fit is left for the next call, as it may start a character:
            // E2 82 41 gives one Replacement and then "A".
            pos = at;
            return Replacement;
        }
        // Each later byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    pos = at;
    return value;
}

void TextHelpers::AppendUtf8(std::string& out, char32_t code_point) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so the output stays well-formed
    // whatever a caller's mapping returns.
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
        code_point = Replacement;
    }
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

bool TextHelpers::IsValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // A U+FFFD really present in the text decodes to the same value as an error, so the bytes
        // consumed tell them apart: only EF BF BD is the genuine character.
        if (NextCodePoint(text, pos) == Replacement && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
            return false;
        }
    }
    return true;
}

std::string TextHelpers::ToValidUtf8(std::string_view text) {
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    // The identity map still repairs: each ill-formed sequence is written as U+FFFD, so a lone FF
    // byte grows to three bytes.
    return MapEach(text, [](char32_t c) { return c; });
}

std::u16string TextHelpers::Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit and a four-byte one
    // gives two.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = NextCodePoint(text, pos);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its low ten bits
            // 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string TextHelpers::Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The reverse of the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The extra step of i skips the second half of the pair.
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            // A lone surrogate becomes U+FFFD inside AppendUtf8.
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::size_t TextHelpers::Utf16Length(std::string_view text) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        units += NextCodePoint(text, pos) >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string_view TextHelpers::CutUtf16(std::string_view text, std::size_t units) {
    std::size_t taken = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Decoding moves a copy, so pos stays before a character that no longer fits. With units
        // 2, "a" followed by U+1F600 is cut to "a", as the pair would need three. The result is a
        // view into text.
        std::size_t next = pos;
        const std::size_t width = NextCodePoint(text, next) >= 0x10000 ? 2 : 1;
        if (taken + width > units) {
            break;
        }
        taken += width;
        pos = next;
    }
    return text.substr(0, pos);
}

int TextHelpers::CompareOrdinal(std::string_view a, std::string_view b) {
    return CompareMapped(a, b, [](char32_t c) { return c; });
}

int TextHelpers::CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) {
    // The ASCII start of both, the usual case, byte by byte; the rest from the first other byte on
    // (a code point boundary in both).
    const std::size_t common = std::min(a.size(), b.size());
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; };
    for (std::size_t i = 0; i < common; ++i) {
        const auto p = static_cast<unsigned char>(a[i]);
        const auto q = static_cast<unsigned char>(b[i]);
        if ((p | q) >= 0x80) {
            // The bytes before i were equal apart from case, so the remainders decide. Folding can
            // still match ASCII here: "K" and the Kelvin sign U+212A both fold to "k".
            return CompareMapped(a.substr(i), b.substr(i), FoldCase);
        }
        if (p != q && fold(p) != fold(q)) {
            return fold(p) < fold(q) ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool TextHelpers::IsWhiteSpace(char32_t code_point) {
    // These are control characters by category, so the switch below would not count them; the
    // plain space is found there.
    if ((code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x85) {
        return true;
    }
    if (code_point < 0x20 || code_point > 0x10FFFF) {
        return false;
    }
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return true;
        default:
            return false;
    }
}

bool TextHelpers::IsLetterOrDigit(char32_t code_point) {
    if (code_point < 0x80) {
        return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
               (code_point >= '0' && code_point <= '9');
    }
    if (code_point > 0x10FFFF) {
        return false;
    }
    // Only decimal digits count as digits: a Roman numeral such as U+2160 is a letter number and
    // gives false.
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
            return true;
        default:
            return false;
    }
}

std::string_view TextHelpers::Trim(std::string_view text) {
    std::size_t pos = 0;
    // text.size() marks that no visible character was found yet, since a real start is always
    // smaller. For " a b " begin becomes 1 and end finishes at 4, which gives "a b"; text of white
    // space alone leaves begin above end.
    std::size_t begin = text.size();
    std::size_t end = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        if (!IsWhiteSpace(NextCodePoint(text, pos))) {
            if (begin == text.size()) {
                begin = start;
            }
            end = pos;
        }
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

char32_t TextHelpers::FoldCase(char32_t code_point) {
    if (code_point < 0x80) {
        return code_point >= 'A' && code_point <= 'Z' ? code_point + 0x20 : code_point;
    }
    if (code_point > 0x10FFFF) {
        return code_point;
    }
    const auto c = static_cast<utf8proc_int32_t>(code_point);
    utf8proc_int32_t folded[8];
    int boundary = 0;
    const utf8proc_ssize_t n = utf8proc_decompose_char(c, folded, 8, UTF8PROC_CASEFOLD, &boundary);
    // Only a folding to a single code point is used, so the result stays one for one; a longer
    // folding or an error goes on to the mapping below.
    if (n == 1) {
        return static_cast<char32_t>(folded[0]);
    }
    // utf8proc folds fully (U+00DF to "ss"). Where the full folding has several code points the
    // simple folding is the lower-case mapping, except for U+0130, which has no simple folding.
    if (code_point == 0x130) {
        return code_point;
    }
    return static_cast<char32_t>(utf8proc_tolower(c));
}

std::string TextHelpers::ToUpper(std::string_view text) {
    return MapEach(text, [](char32_t c) {
        // utf8proc maps U+00DF to U+1E9E; the Unicode data gives it no simple upper case.
        if (c == 0xDF) {
            return c;
        }
        return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
    });
}

std::string TextHelpers::ToLower(std::string_view text) {
    // Plain ASCII, the usual case, has only A to Z to lower.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + 0x20);
            }
        }
        return out;
    }
    // MapEach maps one code point to one, but the byte length may change, and ill-formed bytes
    // come out as U+FFFD.
    return MapEach(text, [](char32_t c) {
        return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    });
}

}  // namespace qw
