#pragma once

#include <cstdint>
#include <string>

namespace qw {

// What was typed since the last take: the text (UTF-8) and the source's own count of the typing
// behind it.
// A value: made on one thread, only read once another thread can see it.
struct TypedText {
    std::string text;
    int32_t count = 0;
    bool operator==(const TypedText&) const = default;
};

}  // namespace qw
