/*
 * Copies unit by unit between wchar_t and char16_t, both 16 bits wide on Windows, around the
 * TextHelpers conversions.
 */
#include "runtime/windows/Wide.h"

#include "runtime/TextHelpers.h"

namespace qw {

std::wstring Wide(std::string_view utf8) {
    const std::u16string units = TextHelpers::Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view utf16) {
    return TextHelpers::Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
}

}  // namespace qw
