// Reads any bytes as an ini file and checks what a reader relies on: keys
// hold no "=" and no line feed, keys and values are well-formed UTF-8 and
// trimmed, and writing the lines then reading them back gives them again
// (with the line breaks inside values made blanks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/IniFile.h"
#include "runtime/TextHelpers.h"

namespace {

constexpr std::string_view kStripped("\0\t\n\v\f\r ", 7);

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Trimmed(std::string_view text) {
    return text.empty() || (kStripped.find(text.front()) == std::string_view::npos &&
                            kStripped.find(text.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const qw::IniLines lines = qw::IniFile::Parse(bytes);
    for (const auto& [key, value] : lines.Pairs()) {
        Check(key.find_first_of("=\n") == std::string::npos);
        Check(value.find('\n') == std::string::npos);
        Check(qw::TextHelpers::IsValidUtf8(key) && qw::TextHelpers::IsValidUtf8(value));
        Check(Trimmed(key) && Trimmed(value));
    }

    // A first key that begins with U+FEFF would be read back as a byte-order mark.
    if (!lines.Empty() && lines.Pairs().front().first.starts_with("\xEF\xBB\xBF")) {
        return 0;
    }
    qw::IniLines expected;
    for (auto [key, value] : lines.Pairs()) {
        for (char& c : value) {
            if (c == '\r') {
                c = ' ';
            }
        }
        expected.Set(key, value);
    }
    Check(qw::IniFile::Parse(qw::IniFile::Format(lines)) == expected);
    return 0;
}
