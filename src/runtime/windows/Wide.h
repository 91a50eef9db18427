#pragma once

#include <string>
#include <string_view>

namespace qw {

// UTF-8 texts to and from the UTF-16 of Win32's wide calls, on any thread. Broken sequences become
// U+FFFD either way.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace qw
