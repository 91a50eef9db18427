/*
 * Turns values, bytes and files into forms that the marshal tests can compare and print. Shape
 * starts an empty string and AppendShape fills it by walking containers recursively, passing the
 * one string down. Hex reads loosely spaced digits and ToHex prints one fixed layout, so expected
 * bytes are put through both before they are compared as text.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw::test {

// The text form with each String's mark spelled out (u"..", a"..", b<hex>,
// or the encoding name), so a comparison also checks every mark.
inline void AppendShape(const RubyValue& v, std::string& out) {
    switch (v.Kind()) {
        case RubyKind::String: {
            const auto& s = static_cast<const RubyString&>(v);
            switch (s.Encoding()) {
                case RubyEncoding::Utf8:
                    out += 'u';
                    break;
                case RubyEncoding::UsAscii:
                    out += 'a';
                    break;
                // Returns before AppendText, whose form for a binary String is only a byte count:
                // "abc" becomes b<616263> here, not <3 bytes>.
                case RubyEncoding::Binary: {
                    out += "b<";
                    static constexpr char kHex[] = "0123456789abcdef";
                    // Unsigned, so that a byte from 80 up does not give a negative index.
                    for (unsigned char c : s.Bytes()) {
                        out += kHex[c >> 4];
                        out += kHex[c & 15];
                    }
                    out += '>';
                    return;
                }
                case RubyEncoding::Other:
                    out += s.EncodingName();
                    break;
            }
            s.AppendText(out);
            return;
        }
        case RubyKind::Array: {
            out += '[';
            bool first = true;
            for (const RubyRef& item : static_cast<const RubyArray&>(v)) {
                out += first ? "" : ", ";
                first = false;
                AppendShape(*item, out);
            }
            out += ']';
            return;
        }
        case RubyKind::Hash: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : static_cast<const RubyHash&>(v)) {
                out += first ? "" : ", ";
                first = false;
                AppendShape(*key, out);
                out += "=>";
                AppendShape(*item, out);
            }
            out += '}';
            return;
        }
        // Nil, booleans and Integers carry no mark, so their own text is enough: [1, u"a"].
        default:
            v.AppendText(out);
    }
}

inline std::string Shape(const RubyRef& v) {
    std::string out;
    AppendShape(*v, out);
    return out;
}

// Characters that are not hex digits are skipped, and `high` holds the first digit of a pair, -1
// meaning none. "7B" gives 7 * 16 + 11 = 123. An unpaired last digit is dropped.
inline std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (d < 0) {
            continue;
        }
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += i ? " " : "";
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size or the record count.
inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qw::test
