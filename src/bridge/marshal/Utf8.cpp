/*
 * Checks and decodes UTF-8. One private step measures the sequence at a position, positive for
 * well-formed and negative for ill-formed, and both the check and the decoder walk the bytes by
 * that length. Decode copies input that is already well-formed and rebuilds it only otherwise.
 */
#include "bridge/marshal/Utf8.h"

#include <cstdint>
#include <cstring>

namespace qw {

namespace {

// The length of the well-formed sequence starting at `i`, or the length of
// its maximal ill-formed subpart negated (at least one byte).
int SequenceAt(const unsigned char* p, std::size_t n, std::size_t i) {
    unsigned char b = p[i];
    if (b < 0x80) {
        return 1;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only begin overlong forms and 80 to BF are continuation bytes, so these fall
    // through to -1, as do bytes above F4.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        // The narrowed second byte shuts out overlong forms after E0 and F0, surrogates after ED
        // and code points above U+10FFFF after F4.
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        if (i + k >= n) {
            return -k;
        }
        unsigned char c = p[i + k];
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) {
            // The bad byte is not counted: E2 82 41 gives -2, so the decoder writes one U+FFFD and
            // then reads 41 as "A".
            return -k;
        }
    }
    return need + 1;
}

}  // namespace

bool Utf8::IsAscii(std::string_view bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // One test of the top bits covers eight bytes in either byte order; 11 bytes take one word
        // and three single steps.
        if (w & 0x8080808080808080ull) {
            return false;
        }
    }
    for (; i < n; ++i) {
        if (p[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

bool Utf8::IsWellFormed(std::string_view bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        int len = SequenceAt(p, n, i);
        if (len < 0) {
            return false;
        }
        i += static_cast<std::size_t>(len);
    }
    return true;
}

void Utf8::AppendDecoded(std::string_view bytes, std::string& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    while (i < n) {
        int len = SequenceAt(p, n, i);
        if (len > 0) {
            out.append(bytes.data() + i, static_cast<std::size_t>(len));
            i += static_cast<std::size_t>(len);
        } else {
            out.append("\xEF\xBF\xBD");
            // SequenceAt never returns 0, so the loop moves on even over bad input.
            i += static_cast<std::size_t>(-len);
        }
    }
}

std::string Utf8::Decode(std::string_view bytes) {
    if (IsWellFormed(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    AppendDecoded(bytes, out);
    return out;
}

}  // namespace qw
