// Arbitrary bytes through the text helpers: repaired text is well-formed, survives UTF-16 and back,
// its counted length matches its UTF-16 form, and cuts never split a character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/TextHelpers.h"

using qw::TextHelpers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string valid = TextHelpers::ToValidUtf8(bytes);
    if (!TextHelpers::IsValidUtf8(valid)) {
        std::abort();
    }
    // Repair must leave input that is already well-formed unchanged, byte for byte.
    if (TextHelpers::IsValidUtf8(bytes) && valid != bytes) {
        std::abort();
    }
    const std::u16string wide = TextHelpers::Utf8ToUtf16(bytes);
    // Both calls get the raw bytes, not the repaired text, so they must treat malformed input just
    // as ToValidUtf8 does.
    if (TextHelpers::Utf16ToUtf8(wide) != valid || TextHelpers::Utf16Length(bytes) != wide.size()) {
        std::abort();
    }
    // With 3 units of text the budget runs from 0 to 4, one past the end; empty input has no first
    // byte to read.
    const std::size_t units = size == 0 ? 0 : data[0] % (wide.size() + 2);
    const std::string_view cut = TextHelpers::CutUtf16(valid, units);
    const std::size_t cut_units = TextHelpers::Utf16Length(cut);
    // A cut may fall one unit short: a budget of 1 before a surrogate pair leaves nothing, and a
    // budget one past the end takes the whole text.
    if (cut_units > units || units - cut_units > 1 || !TextHelpers::IsValidUtf8(cut)) {
        std::abort();
    }
    if (TextHelpers::CompareOrdinal(valid, valid) != 0 ||
        TextHelpers::CompareOrdinalIgnoreCase(valid, valid) != 0) {
        std::abort();
    }
    // A cut is a prefix, so it sorts before the whole text exactly when it is shorter.
    const int forward = TextHelpers::CompareOrdinal(cut, valid);
    if (forward > 0 || (cut.size() < valid.size()) != (forward < 0)) {
        std::abort();
    }
    const std::string_view trimmed = TextHelpers::Trim(bytes);
    if (trimmed.size() > bytes.size()) {
        std::abort();
    }
    TextHelpers::ToUpper(bytes);
    TextHelpers::ToLower(bytes);
    return 0;
}
