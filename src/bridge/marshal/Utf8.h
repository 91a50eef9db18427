#pragma once

#include <string>
#include <string_view>

namespace qw {

// The two UTF-8 checks the value family needs on every String it reads:
// whether bytes are well-formed UTF-8, and their text with each ill-formed
// sequence replaced by U+FFFD (one per maximal ill-formed subpart).
// Any thread: it keeps no state of its own.
class Utf8 {
public:
    static bool IsWellFormed(std::string_view bytes);
    static bool IsAscii(std::string_view bytes);
    static std::string Decode(std::string_view bytes);
    static void AppendDecoded(std::string_view bytes, std::string& out);
};

}  // namespace qw
